#pragma once

#include <QByteArray>
#include <QString>

class QApplication;

// The start-up sequence after the application object exists; returns the process exit code.
int runApplication(QApplication &app, const QByteArray &schemaJson, const QString &exeDir);
