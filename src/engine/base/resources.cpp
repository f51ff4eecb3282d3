/*
 * Reads the blocks through Qt's resource system, where paths begin with ":/"; a path that can't be
 * opened gives an empty array, the same as an empty resource.
 */
#include "engine/base/resources.h"

#include <QFile>

static QByteArray readResource(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray schemaText()
{
    return readResource(QStringLiteral(":/schema.json"));
}

QByteArray styleTemplate()
{
    return readResource(QStringLiteral(":/style.qss"));
}

QByteArray demoScriptText()
{
    return readResource(QStringLiteral(":/demo.sql"));
}

QByteArray appIconPng()
{
    return readResource(QStringLiteral(":/icon.png"));
}
