// Installing: the program, its menu entry, icons and metainfo land where a desktop finds them, and the
// Debian package carries the same files and names its dependencies.
#include "engine/datafile/datafolder.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Installs the build tree into a temporary prefix with CMake and checks what landed there, then
// builds a Debian package with CPack and checks its name, dependencies and file list.
// initTestCase() fills the prefix first, and the checks of the program, desktop entry, icons and
// metainfo read from it. The package check works from the build tree into a directory of its own.
// External programs go through run(), which hands back exit code and output together, so a failed
// check can print what the tool said.
struct Run
{
    // Stays -1 when the program does not start, runs past the time limit or crashes, so a
    // comparison with 0 fails in those cases too.
    int code = -1;
    QString output;
};

Run run(const QString &program, const QStringList &args, int timeoutMs = 300000)
{
    QProcess process;
    // Error output is merged in, so the failure messages carry it and the checks on exact or empty
    // output cover it as well.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    Run result;
    // waitForFinished() is false for a failed start as well as for a timeout; a program still
    // running then is killed when the QProcess goes out of scope.
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.code = process.exitCode();
    result.output = QString::fromUtf8(process.readAll());
    return result;
}

QString fileText(const QString &path)
{
    // An unreadable file gives an empty text, so the callers' comparisons fail on it. Splitting
    // that text still yields one empty line, which keeps lines.first() valid in desktopEntry().
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

const QList<int> kIconSizes{16, 22, 24, 32, 48, 64, 128, 256, 512};
// Relative and without a leading slash, so the same path fits under the test prefix and behind
// "./usr/" in the package listing.
const QString kDesktopFile = QStringLiteral("share/applications/" APPSTREAM_ID ".desktop");
const QString kMetainfoFile = QStringLiteral("share/metainfo/" APPSTREAM_ID ".metainfo.xml");

} // namespace

class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots, and a skip or failure here keeps them from
    // running.
    void initTestCase()
    {
#ifdef Q_OS_WIN
        QSKIP("the Debian package, desktop entry and AppStream data are Linux's; Windows has its installer");
#endif
        QVERIFY(prefix.isValid());
        // --install copies what is already built and does not build, so BUILD_ROOT must hold a
        // finished build.
        const Run install = run(QStringLiteral(CMAKE_PROGRAM), {QStringLiteral("--install"), QStringLiteral(BUILD_ROOT),
                                                                QStringLiteral("--prefix"), prefix.path()});
        QVERIFY2(install.code == 0, qPrintable(install.output));
    }

    void programIsInstalled()
    {
        const QString exe = prefix.path() + QStringLiteral("/bin/velmar");
        QVERIFY(QFileInfo(exe).isExecutable());
        const Run version = run(exe, {QStringLiteral("--version")}, 20000);
        QCOMPARE(version.code, 0);
        // Exact text with its newline: a warning on the error channel would also break the match.
        QCOMPARE(version.output, QStringLiteral("velmar 6.8.2\n"));
        // The installed copy keeps its data in the user's location, not beside itself.
        QVERIFY(isInstalledCopy(prefix.path() + QStringLiteral("/bin")));
        QVERIFY(!chooseDataFolder(prefix.path() + QStringLiteral("/bin"), QString(), QStringLiteral("/u")).portable);
    }

    void desktopEntry()
    {
        const QString text = fileText(prefix.path() + QLatin1Char('/') + kDesktopFile);
        const QStringList lines = text.split(QLatin1Char('\n'));
        QCOMPARE(lines.first(), QStringLiteral("[Desktop Entry]"));
        // Compares whole lines, so "Exec=velmar %f" would not pass for "Exec=velmar".
        for (const QString &expected :
             {QStringLiteral("Type=Application"), QStringLiteral("Name=Morvanta 门店管理系统"),
              QStringLiteral("Exec=velmar"), QStringLiteral("Icon=velmar"), QStringLiteral("Categories=Office;"),
              QStringLiteral("Terminal=false")})
            QVERIFY2(lines.contains(expected), qPrintable(expected));
        // The leading newline pins the key to the start of a line, while the end is open and the
        // comment may go on.
        QVERIFY(text.contains(QStringLiteral("\nComment=按摩水疗门店")));

        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (validator.isEmpty())
            QSKIP("desktop-file-validate is not installed");
        const Run check = run(validator, {prefix.path() + QLatin1Char('/') + kDesktopFile});
        // The validator can exit with 0 and still print warnings or hints, so its output must be
        // empty too.
        QVERIFY2(check.code == 0 && check.output.trimmed().isEmpty(), qPrintable(check.output));
    }

    void iconsInTheUsualSizes()
    {
        for (int size : kIconSizes) {
            // Both %2 take the size: 48 gives 48x48.
            const QString path =
                QStringLiteral("%1/share/icons/hicolor/%2x%2/apps/velmar.png").arg(prefix.path()).arg(size);
            const QImage image(path);
            QVERIFY2(!image.isNull(), qPrintable(path));
            QCOMPARE(image.size(), QSize(size, size));
            QVERIFY(image.hasAlphaChannel());
            // A corner stays clear and the middle is painted, at every size.
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
            // For size 16 this reads pixel (8, 8); anything above 200 of 255 counts as painted.
            QVERIFY(qAlpha(image.pixel(size / 2, size / 2)) > 200);
        }
    }

    void metainfo()
    {
        const QString path = prefix.path() + QLatin1Char('/') + kMetainfoFile;
        const QString text = fileText(path);
        QVERIFY(text.contains(QStringLiteral("<id>" APPSTREAM_ID "</id>")));
        // The launchable has to name the desktop file by its installed name; both are built from
        // APPSTREAM_ID.
        QVERIFY(text.contains(QStringLiteral("<launchable type=\"desktop-id\">" APPSTREAM_ID ".desktop</launchable>")));
        QVERIFY(text.contains(QStringLiteral("<release version=\"6.8.2\"")));

        const QString validator = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
        if (validator.isEmpty())
            QSKIP("appstreamcli is not installed");
        // --no-net keeps the result independent of a network connection.
        const Run check = run(validator, {QStringLiteral("validate"), QStringLiteral("--no-net"), path});
        QVERIFY2(check.code == 0, qPrintable(check.output));
    }

    void debianPackage()
    {
        const QString dpkgDeb = QStandardPaths::findExecutable(QStringLiteral("dpkg-deb"));
        if (dpkgDeb.isEmpty())
            QSKIP("dpkg-deb is not installed");
        QTemporaryDir out;
        const Run pack = run(QStringLiteral(CPACK_PROGRAM),
                             {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), out.path(),
                              QStringLiteral("--config"), QStringLiteral(BUILD_ROOT "/CPackConfig.cmake")});
        QVERIFY2(pack.code == 0, qPrintable(pack.output));
        const QStringList debs = QDir(out.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
        // QCOMPARE leaves the function on a mismatch, so debs.first() below is not reached with an
        // empty list.
        QCOMPARE(debs.size(), 1);
        QVERIFY2(debs.first().startsWith(QStringLiteral("velmar_6.8.2")), qPrintable(debs.first()));
        const QString deb = out.path() + QLatin1Char('/') + debs.first();

        const Run depends = run(dpkgDeb, {QStringLiteral("-f"), deb, QStringLiteral("Depends")});
        QCOMPARE(depends.code, 0);
        // Looks for the bare names, since a version condition may follow each in the field.
        for (const QString &package : {QStringLiteral("libqt6widgets6"), QStringLiteral("libqt6sql6-sqlite"),
                                       QStringLiteral("libqt6printsupport6"), QStringLiteral("libc6")})
            QVERIFY2(depends.output.contains(package), qPrintable(depends.output));

        const Run contents = run(dpkgDeb, {QStringLiteral("-c"), deb});
        QCOMPARE(contents.code, 0);
        // dpkg-deb lists paths with a leading "./"; with the nine icons the list comes to twelve
        // files.
        QStringList expected{QStringLiteral("./usr/bin/velmar"), QStringLiteral("./usr/") + kDesktopFile,
                             QStringLiteral("./usr/") + kMetainfoFile};
        for (int size : kIconSizes)
            expected.append(QStringLiteral("./usr/share/icons/hicolor/%1x%1/apps/velmar.png").arg(size));
        for (const QString &file : expected)
            QVERIFY2(contents.output.contains(file), qPrintable(file));
    }

private:
    // Removed with all installed files when the test object is destroyed.
    QTemporaryDir prefix;
};

QTEST_GUILESS_MAIN(TestInstall)
#include "test_install.moc"
