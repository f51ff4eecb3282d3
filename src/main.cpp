#include "engine/resources.h"
#include "ui/shell/startup.h"

#include <QApplication>
#include <QDir>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return runApplication(app, schemaText(), QDir::fromNativeSeparators(QCoreApplication::applicationDirPath()));
}
