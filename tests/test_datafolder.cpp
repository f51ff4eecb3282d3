// Where the data goes: beside a writable executable, else the user's data location, or the folder asked for;
// and the command line that asks for it.
#include "engine/base/commandline.h"
#include "engine/datafile/datafolder.h"
#include "tests/testutil.h"
#include "ui/shell/startup.h"

#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>

namespace {

// Takes the write bits away for the life of the object, so the folder is read-only even for root.
class ReadOnlyFolder
{
public:
    // The old permissions are read in the initialiser list, before the body changes them. Read and
    // execute bits stay, so the folder can still be entered and listed.
    explicit ReadOnlyFolder(const QString &path) : path(path), before(QFile::permissions(path))
    {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                        QFile::ReadOther | QFile::ExeOther);
    }
    // Gives the write bits back so that the temporary folder can be removed. For that the object
    // must be declared after its QTemporaryDir, since locals are destroyed in reverse order.
    ~ReadOnlyFolder() { QFile::setPermissions(path, before); }

private:
    QString path;
    QFile::Permissions before;
};

} // namespace

// Covers the choice of folder at three depths: chooseDataFolder and parseCommandLine called
// directly, the whole start-up through runApplication in this process, and the built program run
// as a process of its own.
class TestDataFolder : public QObject
{
    Q_OBJECT

private slots:
    // The start-up tests leave their database open in a temporary folder, so each test begins by
    // closing it.
    void init() { testutil::closeDatabase(); }

    // The user location passed here is just text to compare against; a writable program folder
    // without an installation marker must win over it.
    void writableFolderKeepsDataBesideTheProgram()
    {
        QTemporaryDir exe;
        const DataFolder folder = chooseDataFolder(exe.path(), QString(), QStringLiteral("/home/x/.local/share/v"));
        QVERIFY(folder.portable);
        QCOMPARE(folder.dataDir, exe.path() + QStringLiteral("/data"));
        QCOMPARE(folder.configFile, exe.path() + QStringLiteral("/config.ini"));
        // The probe leaves nothing behind.
        QCOMPARE(QDir(exe.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    void readOnlyFolderUsesTheUserLocation()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows ignores a folder's read-only flag when writing in it: an installed copy is told by its "
              "uninstaller");
#endif
        QTemporaryDir exe;
        ReadOnlyFolder readOnly(exe.path());
        // Checks the precondition first: if the folder could still be written to, the failure
        // shows here and not as a puzzling choice of folder below.
        QVERIFY(!folderIsWritable(exe.path()));
        const DataFolder folder = chooseDataFolder(exe.path(), QString(), QStringLiteral("/home/x/.local/share/v"));
        QVERIFY(!folder.portable);
        QCOMPARE(folder.dataDir, QStringLiteral("/home/x/.local/share/v/data"));
        QCOMPARE(folder.configFile, QStringLiteral("/home/x/.local/share/v/config.ini"));
    }

    // An installed copy run by an administrator could write into /usr/bin; it still keeps data per user.
    void installedCopyUsesTheUserLocation()
    {
        // Builds the layout of an installed program: bin for the executable and, beside it,
        // share/metainfo with the marker. The marker stays empty because its presence is what
        // counts.
        QTemporaryDir prefix;
        QVERIFY(QDir().mkpath(prefix.path() + QStringLiteral("/bin")));
        QVERIFY(QDir().mkpath(prefix.path() + QStringLiteral("/share/metainfo")));
        QFile marker(prefix.path() + QStringLiteral("/share/metainfo/") + QStringLiteral(APPSTREAM_ID) +
                     QStringLiteral(".metainfo.xml"));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        const QString bin = prefix.path() + QStringLiteral("/bin");
        // bin is writable, so the missing write permission cannot be the reason for the user
        // location; only the marker can.
        QVERIFY(folderIsWritable(bin));
        const DataFolder folder = chooseDataFolder(bin, QString(), prefix.path() + QStringLiteral("/home"));
        QVERIFY(!folder.portable);
        QCOMPARE(folder.dataDir, prefix.path() + QStringLiteral("/home/data"));
    }

    void requestedFolderWins()
    {
        QTemporaryDir exe;
        const QString cwd = QDir::currentPath();
        // A relative folder is resolved against the current directory, so that is moved to a known
        // place. It is put back before the first check, because a failing check leaves the
        // function at once.
        QDir::setCurrent(exe.path());
        const DataFolder folder = chooseDataFolder(exe.path(), QStringLiteral("shop2/./data"), QStringLiteral("/u"));
        QDir::setCurrent(cwd);
        QVERIFY(!folder.portable);
        // "shop2/./data" comes out absolute and without the dot. The requested folder is itself
        // the data folder: no further "data" is appended, and config.ini goes inside it instead of
        // beside it.
        QCOMPARE(folder.dataDir, exe.path() + QStringLiteral("/shop2/data"));
        QCOMPARE(folder.configFile, exe.path() + QStringLiteral("/shop2/data/config.ini"));
    }

    // The whole start-up with a read-only program folder: database and config.ini go to the user location,
    // created on the first start, and nothing is written beside the program.
    void startUpWithReadOnlyProgramFolder()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows ignores a folder's read-only flag when writing in it: an installed copy is told by its "
              "uninstaller");
#endif
        QTemporaryDir exe;
        QTemporaryDir home;
        // On Linux, Qt derives the user's data location from this variable, so the start-up writes
        // into the temporary home and not into that of whoever runs the tests.
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        ReadOnlyFolder readOnly(exe.path());
        testutil::ModalAnswerer answerer;
        // The answer is queued beforehand because runApplication blocks in the login dialog.
        // Finding the user field shows that the start got as far as the login; rejecting the
        // dialog ends the run with code 0.
        answerer.push([](QDialog *login) {
            login->findChild<QLineEdit *>(QStringLiteral("loginUser"))->setText(QStringLiteral("user"));
            login->reject();
        });
        QCOMPARE(runApplication(*qApp, schemaText(), exe.path()), 0);
        qunsetenv("XDG_DATA_HOME");
        const QString userHome = home.path() + QStringLiteral("/velmar");
        QCOMPARE(DATA_DIR(), userHome + QStringLiteral("/data"));
        QVERIFY(QFile::exists(userHome + QStringLiteral("/data/velmar.db")));
        QCOMPARE(configFilePath(), userHome + QStringLiteral("/config.ini"));
        QCOMPARE(QDir(exe.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    void startUpWithAFolderOfItsOwn()
    {
        QTemporaryDir exe;
        QTemporaryDir shop;
        testutil::ModalAnswerer answerer;
        answerer.reject();
        // This folder does not exist yet and must be created. Its Chinese name also takes
        // non-ASCII paths through the whole start-up.
        const QString second = shop.path() + QStringLiteral("/第二家店");
        QCOMPARE(runApplication(*qApp, schemaText(), exe.path(), second), 0);
        QCOMPARE(DATA_DIR(), second);
        QVERIFY(QFile::exists(second + QStringLiteral("/velmar.db")));
        // The program folder is writable here, so without the request the data would have gone
        // there.
        QVERIFY(!QDir(exe.path() + QStringLiteral("/data")).exists());
    }

    // The argument lists hold no program name. Where no folder is expected, the empty text also
    // checks that nothing is left in dataDir after an error.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("dataDir");
        QTest::newRow("nothing") << QStringList() << int(CommandLine::Run) << QString();
        QTest::newRow("data") << QStringList{QStringLiteral("--data"), QStringLiteral("/srv/店2")}
                              << int(CommandLine::Run) << QStringLiteral("/srv/店2");
        QTest::newRow("data=") << QStringList{QStringLiteral("--data=/srv/b")} << int(CommandLine::Run)
                               << QStringLiteral("/srv/b");
        // Whatever follows --data is taken as the folder, even if it looks like an option, so this
        // is a run and not a call for help.
        QTest::newRow("folder named like an option") << QStringList{QStringLiteral("--data"), QStringLiteral("--help")}
                                                     << int(CommandLine::Run) << QStringLiteral("--help");
        QTest::newRow("help") << QStringList{QStringLiteral("--help")} << int(CommandLine::Help) << QString();
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << int(CommandLine::Help) << QString();
        QTest::newRow("version") << QStringList{QStringLiteral("--version")} << int(CommandLine::Version) << QString();
        // A missing folder and an empty one, as in the next row, are both errors; neither falls
        // back silently to the usual location.
        QTest::newRow("data without folder")
            << QStringList{QStringLiteral("--data")} << int(CommandLine::Error) << QString();
        QTest::newRow("empty folder") << QStringList{QStringLiteral("--data=")} << int(CommandLine::Error) << QString();
        QTest::newRow("unknown") << QStringList{QStringLiteral("--frobnicate")} << int(CommandLine::Error) << QString();
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, action);
        QFETCH(QString, dataDir);
        const CommandLine line = parseCommandLine(args);
        QCOMPARE(int(line.action), action);
        QCOMPARE(line.dataDir, dataDir);
        // Holds in both directions: an error needs a message, and any other action must not carry
        // one.
        QCOMPARE(line.error.isEmpty(), action != CommandLine::Error);
    }

    // The real program answers --help and --version on a terminal without any display.
    void programAnswersWithoutDisplay_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("output");
        QTest::newRow("help") << QStringLiteral("--help") << 0 << QStringLiteral("--data <目录>");
        QTest::newRow("version") << QStringLiteral("--version") << 0 << QStringLiteral("velmar 6.8.2");
        // A mistyped option ends with the usage code, and its message has to point to --help.
        QTest::newRow("unknown") << QStringLiteral("--nonsense") << kUsageExitCode << QStringLiteral("--help");
    }
    void programAnswersWithoutDisplay()
    {
        QFETCH(QString, option);
        QFETCH(int, code);
        QFETCH(QString, output);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With both variables gone and xcb chosen below, starting the toolkit would fail. Exit
        // code 0 for help and version therefore shows that they are answered before it starts.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Only the unknown option gets as far as the toolkit, which then needs a platform of some kind.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), code == 0 ? QStringLiteral("xcb") : QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(BIN_DIR "/velmar"), {option});
        // A program that waits for something instead of ending fails here after 20 seconds.
        QVERIFY(process.waitForFinished(20000));
        // Checked before the exit code, which means nothing if the process crashed.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), code);
        // Both streams are joined, so the test does not depend on which one an answer is written
        // to.
        const QString text = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
        QVERIFY2(text.contains(output), qPrintable(text));
    }
};

// This macro creates a full QApplication, which the login dialogs and the qApp passed to
// runApplication need.
QTEST_MAIN(TestDataFolder)
#include "test_datafolder.moc"
