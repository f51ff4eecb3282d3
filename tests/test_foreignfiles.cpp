// Files the program does not recognise are left exactly as they are; a data folder that cannot be locked is
// refused; a 0-byte file is a new shop only when the user says so; restore waits for other programs to let go.
#include "engine/datafile/maintenance.h"
#include "tests/modulefixture.h"
#include "ui/shell/startup.h"
#include "ui/widgets/prompts.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>

namespace {

const char *lightSchema = R"({"app":{"id":"velmar"}})";
// Far beyond any release of the program.
const int futureVersion = 99000000;

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Runs statements on a connection of its own to `path`.
void onFile(const QString &path, const QStringList &statements)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("side"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        for (const QString &sql : statements)
            QVERIFY2(query.exec(sql), qPrintable(query.lastError().text() + QStringLiteral(": ") + sql));
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("side"));
}

// Everything in a folder but the program's own lock file.
QStringList entriesOf(const QString &dir)
{
    QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    names.removeIf([](const QString &name) { return name.endsWith(QStringLiteral(".lock")); });
    return names;
}

struct FileState
{
    QByteArray bytes;
    QDateTime modified;
    QStringList folder;
};

FileState stateOf(const QString &path)
{
    return {testutil::fileBytes(path), QFileInfo(path).lastModified(), entriesOf(QFileInfo(path).absolutePath())};
}

// A database of this program, made by a start on `folder` with the light schema, then let go.
void makeOwnDatabase(const QString &folder)
{
    testutil::useSchema(lightSchema);
    EXE_DIR() = folder;
    initDatabase(folder);
    QVERIFY(DB().isOpen());
    testutil::closeDatabase();
}

// Answers the next dialog: accepted when it has `title`, else turned down (a login that should not be there
// must not open the main window).
testutil::ModalAnswerer::Action acceptIfTitled(const QString &title)
{
    return [title](QDialog *d) {
        if (d->windowTitle() == title)
            d->accept();
        else
            d->reject();
    };
}

const char *childFileVariable = "FOREIGN_CHILD_DB";
const char *childModeVariable = "FOREIGN_CHILD_MODE";
const char *childFolderVariable = "FOREIGN_CHILD_FOLDER";

} // namespace

class TestForeignFiles : public QObject
{
    Q_OBJECT
    QScopedPointer<QTemporaryDir> dir;

    QString dataDir() const { return dir->filePath(QStringLiteral("data")); }
    QString livePath() const { return dataDir() + QStringLiteral("/velmar.db"); }

    // Starts this test program again as another program holding the database; returns once it holds it.
    void startHolder(QProcess &child, const QString &mode, const QString &folder = QString())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(childFileVariable), databasePath());
        env.insert(QString::fromLatin1(childModeVariable), mode);
        env.insert(QString::fromLatin1(childFolderVariable), folder);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("childHoldsDatabase")});
        QVERIFY(child.waitForStarted());
        QByteArray output;
        while (!output.contains("HOLDING") && child.state() == QProcess::Running) {
            child.waitForReadyRead(60000);
            output += child.readAllStandardOutput();
        }
        QVERIFY2(output.contains("HOLDING"), output.constData());
    }

    static QByteArray askChild(QProcess &child, const QByteArray &line)
    {
        child.write(line + '\n');
        child.waitForBytesWritten();
        QByteArray output;
        while (!output.contains('\n') && child.state() == QProcess::Running) {
            child.waitForReadyRead(60000);
            output += child.readAllStandardOutput();
        }
        return output.trimmed();
    }

private slots:
    void init()
    {
        testutil::closeDatabase();
        dir.reset(new QTemporaryDir);
        QVERIFY(QDir().mkpath(dataDir()));
    }
    void cleanup()
    {
        testutil::closeDatabase();
        QFile::setPermissions(dataDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        dir.reset();
    }

    // Not a test of its own: another program holding the shop's database, started by the restore tests.
    // It answers "write" with a row written through its own connection, and ends when its input closes.
    void childHoldsDatabase()
    {
        const QString file = qEnvironmentVariable(childFileVariable);
        if (file.isEmpty())
            QSKIP("run by the restore tests as another program");
        const QString mode = qEnvironmentVariable(childModeVariable);
        testutil::closeDatabase();
        QSqlDatabase db;
        if (mode == QStringLiteral("copy")) {
            // A second copy of the program whose data folder reaches the same file by another name.
            testutil::useSchema(fixture::schemaJson());
            const QString folder = qEnvironmentVariable(childFolderVariable);
            EXE_DIR() = folder;
            const DatabaseStart start = initDatabase(folder);
            if (!start.outcome.ok())
                std::printf("SAID %s\n", start.outcome.text.toUtf8().constData());
            db = DB();
        } else {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
            db.setDatabaseName(file);
            db.open();
        }
        QSqlQuery query(db);
        if (mode == QStringLiteral("read"))
            query.exec(QStringLiteral("BEGIN"));
        const bool holding = query.exec(QStringLiteral("SELECT COUNT(*) FROM m_orders")) && query.next();
        // Idle: the statement is done, only the connection stays.
        if (mode != QStringLiteral("read"))
            query.finish();
        std::printf("%s\n", holding ? "HOLDING" : "FAILED");
        std::fflush(stdout);
        char line[64];
        while (std::fgets(line, sizeof line, stdin)) {
            if (mode == QStringLiteral("read"))
                query.exec(QStringLiteral("COMMIT"));
            const bool wrote = query.exec(QStringLiteral("INSERT INTO m_orders(f_no) VALUES('held elsewhere')"));
            std::printf("%s\n", wrote ? "WROTE" : qPrintable(query.lastError().text()));
            std::fflush(stdout);
        }
        query.finish();
        db.close();
    }

    void unrecognisedFileIsLeftAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("another program's tables, no mark") << "foreign tables"
                                                           << "不是本系统的数据库";
        QTest::newRow("our tables beside another program's, no mark") << "mixed tables"
                                                                      << "不是本系统的数据库";
        QTest::newRow("another program's mark") << "foreign mark"
                                                << "属于其他程序";
        QTest::newRow("another program's mark, no tables yet") << "foreign mark, empty"
                                                               << "属于其他程序";
        QTest::newRow("written by a newer version") << "newer"
                                                    << "更新版本";
        QTest::newRow("not SQLite") << "not sqlite"
                                    << "不是 SQLite 数据库文件";
        QTest::newRow("a short text file") << "text"
                                           << "不是 SQLite 数据库文件";
    }
    void unrecognisedFileIsLeftAlone()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString path = livePath();
        if (kind == QStringLiteral("foreign tables")) {
            onFile(path, {QStringLiteral("CREATE TABLE inventory(sku TEXT, qty INTEGER)"),
                          QStringLiteral("INSERT INTO inventory VALUES('A-1', 3)")});
        } else if (kind == QStringLiteral("mixed tables")) {
            makeOwnDatabase(dataDir());
            onFile(path, {QStringLiteral("PRAGMA application_id=0"), QStringLiteral("PRAGMA user_version=0"),
                          QStringLiteral("CREATE TABLE inventory(sku TEXT, qty INTEGER)")});
        } else if (kind == QStringLiteral("foreign mark")) {
            onFile(path, {QStringLiteral("PRAGMA application_id=1234567"), QStringLiteral("CREATE TABLE notes(x TEXT)"),
                          QStringLiteral("INSERT INTO notes VALUES('别人的数据')")});
        } else if (kind == QStringLiteral("foreign mark, empty")) {
            onFile(path, {QStringLiteral("PRAGMA application_id=1234567")});
        } else if (kind == QStringLiteral("newer")) {
            makeOwnDatabase(dataDir());
            onFile(path, {QStringLiteral("PRAGMA user_version=%1").arg(futureVersion)});
        } else if (kind == QStringLiteral("not sqlite")) {
            writeBytes(path, QByteArray(8192, 'z'));
        } else {
            writeBytes(path, "hello\n");
        }
        // Another program's file may be in either journal mode; a switch to ours would change its header.
        const FileState before = stateOf(path);
        QVERIFY(!before.bytes.isEmpty());

        testutil::ModalAnswerer answerer;
        answerer.push(acceptIfTitled(QStringLiteral("数据库错误")));
        QCOMPARE(runApplication(*qApp, lightSchema, dir->path(), dataDir()), 2);
        QVERIFY(!DB().isOpen());
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().title, QStringLiteral("数据库错误"));
        const QString text = answerer.seen.first().text;
        QVERIFY2(text.contains(reason), qPrintable(text));
        QVERIFY2(text.contains(QDir::toNativeSeparators(path)), qPrintable(text));

        const FileState after = stateOf(path);
        QVERIFY(after.bytes == before.bytes);
        QCOMPARE(after.modified, before.modified);
        // No log, index or journal beside it, and nothing else either.
        QCOMPARE(after.folder, before.folder);
    }

    // Files this program made, or may take as its own, open; each is stamped with the version that wrote it.
    void recognisedFileOpens_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("no file yet") << "none";
        QTest::newRow("empty SQLite database") << "empty";
        QTest::newRow("ours, from an older version") << "older";
        QTest::newRow("ours, from before the mark") << "unmarked";
        // The file is read by a name SQLite parses: the folder's own characters must not be taken for its syntax.
        QTest::newRow("ours, in a folder named with # ? % and spaces") << "odd folder";
    }
    void recognisedFileOpens()
    {
        QFETCH(QString, kind);
#ifdef Q_OS_WIN
        // Windows allows no "?" in a name.
        const QString odd = QStringLiteral("店 #1%20 x");
#else
        const QString odd = QStringLiteral("店 #1?%20 x");
#endif
        const QString folder = kind == QStringLiteral("odd folder") ? dir->filePath(odd) : dataDir();
        const QString path = folder + QStringLiteral("/velmar.db");
        if (kind == QStringLiteral("empty")) {
            onFile(path, {QStringLiteral("PRAGMA user_version=0")});
            QVERIFY(QFileInfo(path).size() > 0);
        } else if (kind == QStringLiteral("older") || kind == QStringLiteral("odd folder")) {
            makeOwnDatabase(folder);
            onFile(path, {QStringLiteral("PRAGMA user_version=1")});
        } else if (kind == QStringLiteral("unmarked")) {
            makeOwnDatabase(folder);
            onFile(path, {QStringLiteral("PRAGMA application_id=0"), QStringLiteral("PRAGMA user_version=0")});
        }
        testutil::useSchema(lightSchema);
        EXE_DIR() = dir->path();
        initDatabase(folder);
        QVERIFY(DB().isOpen());
        QCOMPARE(countSql(QStringLiteral("PRAGMA application_id")), databaseMark());
        QVERIFY(countSql(QStringLiteral("PRAGMA user_version")) > 1);
        QVERIFY(countSql(QStringLiteral("PRAGMA user_version")) < futureVersion);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_users")), 2);
    }

    // A 0-byte file may be a shop's database that something emptied: it becomes a new shop only when asked.
    void zeroByteFileAsksFirst_data()
    {
        QTest::addColumn<bool>("agree");
        QTest::newRow("new shop") << true;
        QTest::newRow("leave it") << false;
    }
    void zeroByteFileAsksFirst()
    {
        QFETCH(bool, agree);
        const QString path = livePath();
        writeBytes(path, QByteArray());
        const FileState before = stateOf(path);

        testutil::ModalAnswerer answerer;
        if (agree)
            answerer.push(acceptIfTitled(QStringLiteral("数据库文件为空")));
        else
            answerer.reject();
        answerer.reject(); // the login
        const int code = runApplication(*qApp, agree ? schemaText() : QByteArray(lightSchema), dir->path(), dataDir());
        QVERIFY(!answerer.seen.isEmpty());
        QCOMPARE(answerer.seen.first().title, QStringLiteral("数据库文件为空"));
        QVERIFY2(answerer.seen.first().text.contains(QDir::toNativeSeparators(path)),
                 qPrintable(answerer.seen.first().text));
        if (agree) {
            QCOMPARE(code, 0);
            QCOMPARE(answerer.seen.size(), 2);
            QVERIFY(DB().isOpen());
            QCOMPARE(countSql(QStringLiteral("PRAGMA application_id")), databaseMark());
            // A new shop, with the demo data as on a first start.
            QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")), 20);
            QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_users")), 2);
        } else {
            QCOMPARE(code, 2);
            QCOMPARE(answerer.seen.size(), 1);
            QVERIFY(!DB().isOpen());
            const FileState after = stateOf(path);
            QCOMPARE(after.bytes.size(), 0);
            QCOMPARE(after.modified, before.modified);
            QCOMPARE(after.folder, before.folder);
        }
    }

    // A folder whose permissions deny writing is not taken into use, not even by an account that could
    // write anyway, and its mode stays as it was.
    void folderThatCannotBeLockedIsRefused()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows ignores a folder's read-only flag: no mode makes it unwritable there");
#endif
        makeOwnDatabase(dataDir());
        const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner;
        QVERIFY(QFile::setPermissions(dataDir(), readOnly));
        const FileState before = stateOf(livePath());

        testutil::ModalAnswerer answerer;
        answerer.push(acceptIfTitled(QStringLiteral("数据库错误")));
        QCOMPARE(runApplication(*qApp, lightSchema, dir->path(), dataDir()), 2);
        QVERIFY(!DB().isOpen());
        QCOMPARE(answerer.seen.size(), 1);
        const QString text = answerer.seen.first().text;
        QVERIFY2(text.contains(QDir::toNativeSeparators(dataDir())), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("写入权限")), qPrintable(text));
        QCOMPARE(QFile::permissions(dataDir()) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), readOnly);
        QCOMPARE(QDir(dataDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before.folder);
        QVERIFY(testutil::fileBytes(livePath()) == before.bytes);
    }

    // The program keeps its own files to its owner; a folder it did not make keeps the mode it has.
    void foldersKeepTheirModes()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows has no modes: a new data folder's rights are checked in test_windows");
#endif
        const QFile::Permissions userGroup =
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup;
        const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        const auto mode = [](const QString &path) {
            return QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
        };
        QVERIFY(QFile::setPermissions(dataDir(), userGroup));
        makeOwnDatabase(dataDir());
        QCOMPARE(mode(dataDir()), userGroup);
        QCOMPARE(mode(livePath()), QFile::ReadOwner | QFile::WriteOwner);

        const QString made = dir->filePath(QStringLiteral("new/shop"));
        makeOwnDatabase(made);
        QCOMPARE(mode(made), ownerOnly);
        QCOMPARE(mode(made + QStringLiteral("/velmar.db")), QFile::ReadOwner | QFile::WriteOwner);
    }

    // A backup that a newer version wrote is not put in place of the database this version keeps.
    void restoreRefusesABackupOfANewerVersion()
    {
        fixture::setUp(*dir);
        fixture::insertOrders(2);
        const QString backup = dir->filePath(QStringLiteral("backup.db"));
        QVERIFY(backupDatabase(backup));
        onFile(backup, {QStringLiteral("PRAGMA user_version=%1").arg(futureVersion)});
        fixture::insertOrders(3, 10);
        QCOMPARE(int(restoreDatabaseFrom(backup)), int(RestoreResult::NotABackup));
        QVERIFY(DB().isOpen());
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")), 5);
    }

    // While any other program has the database open, a restore would leave it writing to a file that is
    // no longer the shop's: restore refuses, and that program's rows still land in the shop's database.
    void restoreRefusedWhileAnotherProgramHoldsTheDatabase_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("an idle connection") << "idle";
        QTest::newRow("a read transaction") << "read";
#ifndef Q_OS_WIN
        // Windows' links are shortcut files, not a second name for the database.
        QTest::newRow("another copy of the program") << "copy";
#endif
    }
    void restoreRefusedWhileAnotherProgramHoldsTheDatabase()
    {
        QFETCH(QString, mode);
        fixture::setUp(*dir);
        fixture::insertOrders(2);
        const QString backup = dir->filePath(QStringLiteral("backup.db"));
        QVERIFY(backupDatabase(backup));
        fixture::insertOrders(3, 10);

        QString otherFolder;
        if (mode == QStringLiteral("copy")) {
            otherFolder = dir->filePath(QStringLiteral("other"));
            QVERIFY(QDir().mkpath(otherFolder));
            QVERIFY(QFile::link(databasePath(), otherFolder + QStringLiteral("/fx.db")));
        }
        QProcess child;
        startHolder(child, mode, otherFolder);

        QCOMPARE(int(restoreDatabaseFrom(backup)), int(RestoreResult::Busy));
        QVERIFY(DB().isOpen());
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")), 5);
        QVERIFY(QDir(DATA_DIR()).entryList({QStringLiteral("*.restore*")}, QDir::Files).isEmpty());
        // The other program still writes into the shop's database.
        QCOMPARE(askChild(child, "write"), QByteArray("WROTE"));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE f_no='held elsewhere'")), 1);

        child.closeWriteChannel();
        QVERIFY(child.waitForFinished(60000));
        // With it gone, the same restore goes through.
        QCOMPARE(int(restoreDatabaseFrom(backup)), int(RestoreResult::Restored));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")), 2);
    }
};

QTEST_MAIN(TestForeignFiles)
#include "test_foreignfiles.moc"
