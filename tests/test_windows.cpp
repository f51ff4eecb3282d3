// What differs on Windows, checked on every system the tests run on: an installed copy told by its
// uninstaller, a Chinese data folder with spaces from the command line, a Chinese font for print where
// the system has none, and (on Windows) the data folder's rights.
#include "engine/base/fonts.h"
#include "engine/base/globals.h"
#include "engine/datafile/datafolder.h"
#include "engine/startup/initdatabase.h"
#include "tests/enginetestutil.h"

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>

#include <aclapi.h>
#endif

namespace {

// Debian's fonts-wqy-microhei, which the Windows packages ship; Wine reaches it through its drive Z:.
const QString kBundledFont = QStringLiteral("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");

#ifdef Q_OS_WIN
// Who may do what with path: its access-control entries as "type:account:rights", sorted; with rights left
// out, only who is named.
QStringList rightsOf(const QString &path, bool withMasks)
{
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    if (GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &descriptor) != ERROR_SUCCESS)
        return {QStringLiteral("unreadable")};
    QStringList entries;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void *ace = nullptr;
        if (!GetAce(dacl, i, &ace))
            continue;
        const auto *allowed = static_cast<const ACCESS_ALLOWED_ACE *>(ace);
        wchar_t account[256];
        wchar_t domain[256];
        DWORD accountSize = 256;
        DWORD domainSize = 256;
        SID_NAME_USE use;
        LookupAccountSidW(nullptr, const_cast<DWORD *>(&allowed->SidStart), account, &accountSize, domain, &domainSize,
                          &use);
        QString entry = QString::number(allowed->Header.AceType) + u':' + QString::fromWCharArray(account);
        if (withMasks)
            entry += u':' + QString::number(allowed->Mask, 16);
        entries.append(entry);
    }
    LocalFree(descriptor);
    entries.sort();
    entries.removeDuplicates();
    return entries;
}
#endif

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

    // Windows has no owner-only modes: a data folder the program makes gets the rights of the user's profile
    // folder (the user, the system, administrators) and the database in it inherits them.
    void dataFolderTakesTheProfileRights()
    {
#ifndef Q_OS_WIN
        QSKIP("Windows rights; the owner-only modes of Linux are checked with the accounts");
#else
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("新 店/data"));
        testutil::useShippedSchema();
        EXE_DIR() = root.path();
        initDatabase(folder);
        testutil::closeDatabase();
        QVERIFY(QFile::exists(folder + QStringLiteral("/velmar.db")));
        QCOMPARE(rightsOf(folder, true), rightsOf(QDir::homePath(), true));
        QCOMPARE(rightsOf(folder + QStringLiteral("/velmar.db"), false), rightsOf(QDir::homePath(), false));
#endif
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
