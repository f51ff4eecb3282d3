/*
 * Decides where the database folder and config.ini lie, and provides the folder tests and the
 * private-folder maker that go with that choice. chooseDataFolder tries three places in order and
 * returns the paths; it makes neither the folder nor the file. Its portable case depends on
 * isInstalledCopy and folderIsWritable. No state is kept between calls, so each answer reflects
 * the disk at that moment.
 */
#include "engine/datafile/datafolder.h"

#include "engine/base/globals.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#ifdef Q_OS_WIN
#include <windows.h>

#include <aclapi.h>
#include <string>
#endif

bool folderIsWritable(const QString &dir)
{
    const QFileInfo info(dir);
    if (!info.isDir())
        return false;
    const QFile::Permissions writeBits = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    if (!(info.permissions() & writeBits))
        return false;
    // The bits alone miss a read-only mount or a Windows access list, so a real file is tried. It
    // has a unique name and is removed when probe goes out of scope.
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
        // A relative folder is resolved against the working directory now: "shop/" given in /srv
        // becomes /srv/shop, with /srv/shop/config.ini. Whether it exists or can be written is not
        // tested here.
        folder.dataDir = QDir::cleanPath(QDir::fromNativeSeparators(QFileInfo(requested).absoluteFilePath()));
        folder.configFile = folder.dataDir + QStringLiteral("/config.ini");
        return folder;
    }
    // The installed test comes first, so no probe file is written into an installed program's
    // folder.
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

#ifdef Q_OS_WIN
static bool takeProfileRights(const QString &dir)
{
    const std::wstring profile = QDir::toNativeSeparators(QDir::homePath()).toStdWString();
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(profile.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    std::wstring target = QDir::toNativeSeparators(dir).toStdWString();
    // Protected: what the parent folder grants (a USB stick's "everyone") is not inherited.
    const DWORD result = SetNamedSecurityInfoW(target.data(), SE_FILE_OBJECT,
                                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                               nullptr, dacl, nullptr);
    // dacl points into descriptor's memory, so this must come after the call that applies it.
    LocalFree(descriptor);
    return result == ERROR_SUCCESS;
}
#endif

bool makeOwnerOnlyFolder(const QString &dir)
{
    // Only the parents are made here, with ordinary rights. The mkdir below fails when dir already
    // exists, so an existing folder never has its rights changed.
    QDir().mkpath(QFileInfo(dir).absolutePath());
#ifdef Q_OS_WIN
    return QDir().mkdir(dir) && takeProfileRights(dir);
#else
    return QDir().mkdir(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#endif
}
