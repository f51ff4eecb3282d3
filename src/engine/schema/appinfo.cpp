/*
 * Both texts are worked out afresh on each call from the configuration and the schema; a custom
 * title of blanks counts as unset.
 */
#include "engine/schema/appinfo.h"

#include "engine/base/config.h"
#include "engine/base/globals.h"
#include "engine/schema/schemareader.h"

QString softwareTitle()
{
    const QString custom = cfg(QStringLiteral("software_title"), QString()).trimmed();
    if (!custom.isEmpty())
        return custom;
    const AppDef &app = schemaDef().app;
    return app.named ? app.name : APP_NAME();
}

QString vendorName()
{
    return schemaDef().app.vendor;
}
