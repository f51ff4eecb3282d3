#pragma once

#include <QByteArray>
#include <QString>

class QApplication;

// The start-up sequence after the application object exists; returns the process exit code.
// `dataDir` is the folder asked for on the command line, empty for the usual choice; `server` the
// PostgreSQL server asked for (else the one config.ini keeps, else the local file).
int runApplication(QApplication &app, const QByteArray &schemaJson, const QString &exeDir,
                   const QString &dataDir = QString(), const QString &server = QString());
// Chinese for the toolkit: the default locale zh_CN (calendars, numbers) and Qt's own translation of its
// dialogs (file chooser, print, colour and font dialogs), from the system's Qt translations.
void installChineseToolkit(QApplication &app);

// "--copy-to-server": the shop file of the data folder copied into the empty server database at `address`, each
// table's rows and money sums of both sides printed; 0 when the copy landed with them equal, 1 otherwise.
int copyShopCommand(const QByteArray &schemaJson, const QString &exeDir, const QString &dataDir,
                    const QString &address);
