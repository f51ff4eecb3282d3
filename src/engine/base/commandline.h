#pragma once
// The program's own command-line options; the toolkit's options (-platform and the like) are removed first.

#include <QString>
#include <QStringList>

struct CommandLine
{
    enum Action
    {
        Run,
        Help,
        Version,
        Error
    };
    Action action = Run;
    QString dataDir; // "--data DIR"
    QString server;  // "--server CONNINFO": the shop's PostgreSQL server
    QString copyTo;  // "--copy-to-server CONNINFO": the shop's file copied into that empty server database
    QString error;   // for Error: what was wrong, to print before the usage hint
};

// `args` without the program name.
CommandLine parseCommandLine(const QStringList &args);
// "--help" and "--version" answered without a window, so they work on a terminal without a display.
bool asksForHelpOrVersion(int argc, char *argv[]);
QString helpText(const QString &program);
QString versionText(const QString &program);
// The program's own version, "6.8.2".
QString programVersion();
// Writes text to standard output (or error): UTF-8 into a pipe or file, and on a Windows console as UTF-16
// whatever its code page; a Windows window program started from a console writes to that console.
void printText(const QString &text, bool toError = false);
// Process exit code for a command line that could not be understood.
constexpr int kUsageExitCode = 64;
