#include "engine/datafile/datafolder.h"

#include "engine/base/globals.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

bool folderIsWritable(const QString &dir)
{
    const QFileInfo info(dir);
    if (!info.isDir())
        return false;
    const QFile::Permissions writeBits = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    if (!(info.permissions() & writeBits))
        return false;
    QTemporaryFile probe(dir + QStringLiteral("/.write-probe-XXXXXX"));
    return probe.open();
}

bool isInstalledCopy(const QString &exeDir)
{
    // Installed on Linux: the AppStream data beside the program's prefix; on Windows, the installer's
    // uninstaller beside the program (Program Files may well be writable to an administrator).
    return QFileInfo::exists(exeDir + QStringLiteral("/../share/metainfo/") + QStringLiteral(BUILD_APPSTREAM_ID) +
                             QStringLiteral(".metainfo.xml")) ||
           QFileInfo::exists(exeDir + QStringLiteral("/uninstall.exe"));
}

QString userDataHome()
{
    return QDir::fromNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) +
           QLatin1Char('/') + APP_ID();
}

DataFolder chooseDataFolder(const QString &exeDir, const QString &requested, const QString &userHome)
{
    DataFolder folder;
    if (!requested.isEmpty()) {
        folder.dataDir = QDir::cleanPath(QDir::fromNativeSeparators(QFileInfo(requested).absoluteFilePath()));
        folder.configFile = folder.dataDir + QStringLiteral("/config.ini");
        return folder;
    }
    if (!isInstalledCopy(exeDir) && folderIsWritable(exeDir)) {
        folder.dataDir = exeDir + QStringLiteral("/data");
        folder.configFile = exeDir + QStringLiteral("/config.ini");
        folder.portable = true;
        return folder;
    }
    folder.dataDir = userHome + QStringLiteral("/data");
    folder.configFile = userHome + QStringLiteral("/config.ini");
    return folder;
}
