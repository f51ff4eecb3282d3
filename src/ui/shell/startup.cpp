#include "ui/shell/startup.h"

#include "engine/base/commandline.h"
#include "engine/base/dialect.h"
#include "engine/base/fonts.h"
#include "engine/base/globals.h"
#include "engine/base/resources.h"
#include "engine/base/sql.h"
#include "engine/datafile/autobackup.h"
#include "engine/datafile/billmigration.h"
#include "engine/datafile/datafolder.h"
#include "engine/datafile/demodata.h"
#include "engine/datafile/maintenance.h"
#include "engine/datafile/serverlink.h"
#include "engine/schema/schemareader.h"
#include "engine/startup/initdatabase.h"
#include "engine/startup/shopcopy.h"
#include "ui/accounts/logindialog.h"
#include "ui/shell/mainwindow.h"
#include "ui/widgets/appstyle.h"
#include "ui/widgets/nicedialog.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/typedtext.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QProgressDialog>
#include <QSqlError>
#include <QStyleFactory>
#include <QTranslator>

void installChineseToolkit(QApplication &app)
{
    // Calendars, number formats and the toolkit's own dialogs follow zh_CN whatever the machine's locale;
    // the texts that name English days ask for QLocale::c() themselves.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    if (app.findChild<QTranslator *>(QStringLiteral("toolkitTranslation")))
        return;
    auto *translator = new QTranslator(&app);
    translator->setObjectName(QStringLiteral("toolkitTranslation"));
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

// The database of the data folder, opened and set up; false (the user told) when the start goes no further.
// An empty file is taken as a new shop only when the user agrees.
static bool openShopDatabase(const QString &dataDir)
{
    DatabaseStartOptions options;
    options.progress = progressDisplay();
    DatabaseStart start = initDatabase(dataDir, options);
    if (start.emptyFile) {
        if (!showMessage(MessageKind::Question, start.outcome.title, start.outcome.text))
            return false;
        options.takeEmptyFile = true;
        start = initDatabase(dataDir, options);
    }
    if (!start.outcome.ok())
        showMessage(start.outcome.kind == Outcome::Failed ? MessageKind::Error : MessageKind::Warning,
                    start.outcome.title, start.outcome.text);
    return start.outcome.ok() && DB().isOpen();
}

// Orders from before bills had lines become bills with one line each, in one transaction; a long run shows its
// progress (the engine reports it between chunks). False when it failed: the database is left as it was.
static bool migrateOrders()
{
    const qint64 waiting = ordersWithoutLines();
    if (waiting == 0)
        return true;
    QProgressDialog progress(QStringLiteral("正在把收银单整理为明细（共 %1 张）…").arg(waiting), QString(), 0, 1000);
    progress.setObjectName(QStringLiteral("billMigration"));
    progress.setWindowTitle(QStringLiteral("数据升级"));
    progress.setCancelButton(nullptr);
    progress.setMinimumDuration(500);
    progress.setWindowModality(Qt::ApplicationModal);
    const bool done = migrateOrdersToBills([&progress](qint64 count, qint64 total) {
        progress.setValue(int(total > 0 ? count * 1000 / total : 1000));
        QCoreApplication::processEvents();
    });
    if (!done)
        niceMsg(NiceDialog::Error, QStringLiteral("数据升级失败"),
                QStringLiteral("收银单整理为明细时出错，数据未作任何修改：\n") + sqlFailureText(lastSqlError()));
    return done;
}

// The shop's server database opened and set up; false (the user told) when the start goes no further. A
// password the client library did not find (~/.pgpass) is asked for once.
static bool openServerShop(const QString &text, const QString &dataDir)
{
    ServerAddress address;
    QString problem;
    if (!parseServerAddress(text, &address, &problem)) {
        showMessage(MessageKind::Error, QStringLiteral("服务器地址有误"), problem);
        return false;
    }
    DATA_DIR() = dataDir;
    QDir().mkpath(dataDir);
    DatabaseStartOptions options;
    options.progress = progressDisplay();
    options.seedDemo = true;
    DatabaseStart start = initServerDatabase(address, options);
    if (!start.outcome.ok() && address.password.isEmpty()) {
        bool typed = false;
        address.password = QInputDialog::getText(nullptr, QStringLiteral("数据库服务器密码"),
                                                 serverAddressLabel(address) + QStringLiteral("\n请输入密码："),
                                                 QLineEdit::Password, QString(), &typed);
        if (typed && !address.password.isEmpty())
            start = initServerDatabase(address, options);
    }
    if (!start.outcome.ok())
        showMessage(MessageKind::Error, start.outcome.title, start.outcome.text);
    // A backup of the server's shop is a database file of the program's own, which a restore takes anywhere.
    setServerBackup([](const QString &target) { return copyServerToFile(target).outcome.ok(); });
    return start.outcome.ok() && DB().isOpen();
}

// A closing program leaves a backup (at most one an hour); trouble is told, and the program closes anyway.
static void backUpOnClose()
{
    // The file backups copy the SQLite file; a server database is backed up on the server (pg_dump).
    if (!DB().isOpen() || onServer())
        return;
    const QString notice = autoBackupNotice(autoBackup(QStringLiteral("关闭程序")));
    if (!notice.isEmpty())
        niceMsg(NiceDialog::Warning, QStringLiteral("自动备份未完成"), notice);
}

int runApplication(QApplication &app, const QByteArray &schemaJson, const QString &exeDir, const QString &dataDir,
                   const QString &server)
{
    installChineseToolkit(app);
    installTypedTextFilter(app);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPixmap icon;
    icon.loadFromData(appIconPng(), "PNG");
    QApplication::setWindowIcon(QIcon(icon));
    QApplication::setFont(QFont(QStringLiteral("Microsoft YaHei UI"), 10));
    setupFonts(exeDir + QStringLiteral("/fonts"));

    const QString schemaFailure = loadSchema(schemaJson);
    if (!schemaFailure.isEmpty()) {
        niceMsg(NiceDialog::Error, QStringLiteral("配置错误"), schemaFailure);
        return 1;
    }

    const AppDef &app_ = schemaDef().app;
    APP_ID() = app_.id;
    APP_NAME() = app_.name;
    THEME() = app_.theme;
    EXE_DIR() = exeDir;
    QCoreApplication::setApplicationName(APP_NAME());
    QCoreApplication::setApplicationVersion(app_.version);
    app.setStyleSheet(appStyle());

    const DataFolder folder = chooseDataFolder(exeDir, dataDir, userDataHome());
    CONFIG_FILE() = folder.configFile;
    // A server named on the command line is kept for the next starts, as the data tab keeps one.
    if (!server.isEmpty())
        saveServerAddress(server);
    const QString shopServer = server.isEmpty() ? savedServerAddress() : server;
    if (shopServer.isEmpty() ? !openShopDatabase(folder.dataDir) : !openServerShop(shopServer, folder.dataDir))
        return 2;
    seedDemoData();
    if (!migrateOrders())
        return 2;

    LoginDialog login;
    if (login.exec() != QDialog::Accepted)
        return 0;
    const QString reminder = backupReminder();
    if (!reminder.isEmpty())
        niceMsg(NiceDialog::Warning, QStringLiteral("备份提醒"), reminder);
    auto *window = new MainWindow;
    window->show();
    const int code = app.exec();
    backUpOnClose();
    // "切换用户" may have replaced the first window; whichever windows remain go now. They are collected
    // first: deleting one also deletes the popups it owns, which are top-level widgets of their own.
    QList<QPointer<MainWindow>> windows;
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget *w : tops) {
        if (auto *m = qobject_cast<MainWindow *>(w))
            windows.append(m);
    }
    for (const QPointer<MainWindow> &m : std::as_const(windows))
        delete m.data();
    return code;
}

int copyShopCommand(const QByteArray &schemaJson, const QString &exeDir, const QString &dataDir, const QString &address)
{
    const QString schemaFailure = loadSchema(schemaJson);
    ServerAddress target;
    QString problem;
    if (!schemaFailure.isEmpty() || !parseServerAddress(address, &target, &problem)) {
        printText(schemaFailure.isEmpty() ? problem + QLatin1Char('\n') : schemaFailure + QLatin1Char('\n'), true);
        return 1;
    }
    APP_ID() = schemaDef().app.id;
    EXE_DIR() = exeDir;
    const DataFolder folder = chooseDataFolder(exeDir, dataDir, userDataHome());
    const QString path = folder.dataDir + QLatin1Char('/') + APP_ID() + QStringLiteral(".db");
    printText(QStringLiteral("复制 %1 到 %2 ……\n").arg(path, serverAddressLabel(target)));
    const ShopCopy copy = copyShopToServer(path, target);
    if (!copy.from.isEmpty())
        printText(copy.reportText() + QLatin1Char('\n'));
    printText(copy.outcome.text + QLatin1Char('\n'), !copy.outcome.ok());
    return copy.outcome.ok() ? 0 : 1;
}
