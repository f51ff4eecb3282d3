#include "engine/base/commandline.h"
#include "engine/base/resources.h"
#include "ui/shell/startup.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

static QStringList argumentsOf(int argc, char *argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    return args;
}

static int answerWithoutWindow(const CommandLine &line, const QString &program)
{
    if (line.action == CommandLine::Error) {
        printText(program + QStringLiteral("：") + line.error + QStringLiteral("\n请用 ") + program +
                      QStringLiteral(" --help 查看用法。\n"),
                  true);
        return kUsageExitCode;
    }
    printText(line.action == CommandLine::Help ? helpText(program) : versionText(program));
    return 0;
}

int main(int argc, char *argv[])
{
    const QString program = argc > 0 ? QFileInfo(QString::fromLocal8Bit(argv[0])).fileName() : QStringLiteral("velmar");
    // Help and version need no display: answer them before the toolkit looks for one.
    if (asksForHelpOrVersion(argc, argv))
        return answerWithoutWindow(parseCommandLine(argumentsOf(argc, argv)), program);
    QApplication app(argc, argv);
    // The toolkit has taken its own options (-platform and the like) out by now; on Windows its list comes
    // from the UTF-16 command line, as argv there is in the ANSI code page and loses Chinese folder names.
    const CommandLine line = parseCommandLine(QCoreApplication::arguments().mid(1));
    if (line.action != CommandLine::Run)
        return answerWithoutWindow(line, program);
    if (!line.copyTo.isEmpty())
        return copyShopCommand(schemaText(), QDir::fromNativeSeparators(QCoreApplication::applicationDirPath()),
                               line.dataDir, line.copyTo);
    return runApplication(app, schemaText(), QDir::fromNativeSeparators(QCoreApplication::applicationDirPath()),
                          line.dataDir, line.server);
}
