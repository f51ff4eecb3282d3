#pragma once
// Where a copy of the program keeps its data: beside a writable executable (a portable copy), else in the
// user's own data location; a folder given on the command line wins over both.

#include <QString>

struct DataFolder
{
    QString dataDir;    // the database and its backup folder
    QString configFile; // config.ini: the remembered login name and the window's layout
    bool portable = false;
};

// `requested` is the folder of "--data DIR" (empty when none was given); `userHome` the per-user folder.
DataFolder chooseDataFolder(const QString &exeDir, const QString &requested, const QString &userHome);
// The user's data location for this program: ~/.local/share/<APP_ID()> on Linux.
QString userDataHome();
// True when files may be created in `dir`. A folder whose permission bits deny writing counts as
// read-only even for an administrator, who could otherwise write anywhere.
bool folderIsWritable(const QString &dir);
// True when the executable sits in an installed tree (<prefix>/bin beside <prefix>/share with our files),
// or beside the uninstaller that the Windows installer puts there.
bool isInstalledCopy(const QString &exeDir);
// Makes the folder dir for its owner alone: mode 0700 on Linux. Windows has no such modes: there the folder
// gets the rights of the user's profile folder (the user, the system, administrators), which the files in
// it inherit. False when it could not be made.
bool makeOwnerOnlyFolder(const QString &dir);
