// What differs on Windows, checked on every system the tests run on: an installed copy told by its
// uninstaller, a Chinese data folder with spaces from the command line, and a Chinese font for print where
// the system has none.
#include "engine/base/fonts.h"
#include "engine/datafile/datafolder.h"

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Debian's fonts-wqy-microhei, which the Windows packages ship; Wine reaches it through its drive Z:.
const QString kBundledFont = QStringLiteral("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");

} // namespace

class TestWindows : public QObject
{
    Q_OBJECT

private slots:
    void installedCopyIsToldByItsUninstaller_data()
    {
        QTest::addColumn<QString>("marker");
        QTest::addColumn<bool>("portable");
        QTest::newRow("unpacked copy") << QString() << true;
        QTest::newRow("installed by the installer") << QStringLiteral("uninstall.exe") << false;
    }
    void installedCopyIsToldByItsUninstaller()
    {
        QFETCH(QString, marker);
        QFETCH(bool, portable);
        QTemporaryDir exe;
        if (!marker.isEmpty()) {
            QFile file(exe.filePath(marker));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString home = exe.filePath(QStringLiteral("home"));
        const DataFolder folder = chooseDataFolder(exe.path(), QString(), home);
        QCOMPARE(folder.portable, portable);
        QCOMPARE(folder.dataDir, (portable ? exe.path() : home) + QStringLiteral("/data"));
    }

    // The program, started on a folder whose name no single-byte code page holds, keeps its data there.
    void chineseFolderWithSpacesFromTheCommandLine()
    {
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("门店 数据/二 号店"));
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(BIN_DIR "/velmar"), {QStringLiteral("--data"), QDir::toNativeSeparators(folder)});
        QVERIFY(program.waitForStarted());
        // It waits at the login window once the database is made.
        QTRY_VERIFY_WITH_TIMEOUT(
            QFile::exists(folder + QStringLiteral("/velmar.db")) || program.state() == QProcess::NotRunning, 120000);
        program.kill();
        program.waitForFinished();
        QVERIFY2(QFile::exists(folder + QStringLiteral("/velmar.db")),
                 qPrintable(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u' ')));
    }

    // Print asks for Microsoft YaHei; a system without it and without any other Chinese font gets the
    // bundled one, so Chinese text is never printed as empty boxes.
    void printFontHasChineseEverywhere()
    {
        if (!QFile::exists(kBundledFont))
            QSKIP("fonts-wqy-microhei is not installed");
        QTemporaryDir bundle;
        QVERIFY(QFile::copy(kBundledFont, bundle.filePath(QStringLiteral("wqy-microhei.ttc"))));
        setupFonts(bundle.path());
        const QFont paper(QStringLiteral("Microsoft YaHei"), 10);
        QVERIFY2(QFontMetrics(paper).inFont(QChar(0x91D1)), qPrintable(QFontInfo(paper).family()));
        QVERIFY(QFontMetrics(paper).inFont(QChar(0x5E97)));
    }
};

QTEST_MAIN(TestWindows)
#include "test_windows.moc"
