/*
 * Reads the command line into a CommandLine, supplies the help and version texts, and prints text
 * to a console or a redirected stream. parseCommandLine() walks the arguments once and stops at
 * the first help or version request or error; if it reaches the end, the action stays Run.
 * asksForHelpOrVersion() is a smaller scan over the raw argv, which also steps over the value
 * after an option that takes one.
 */
#include "engine/base/commandline.h"

#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

// The value of an option given as "--name VALUE" or "--name=VALUE" at args[*i]; false when `arg` is not it.
static bool optionValue(const QStringList &args, int *i, const QString &name, QString *value, bool *missing)
{
    const QString &arg = args.at(*i);
    // The separate form moves *i onto the value, so the caller's loop goes on after it. At the end
    // of the list the option still counts as recognised, with *missing set, so the caller can name
    // what is lacking.
    if (arg == name) {
        *missing = *i + 1 >= args.size();
        if (!*missing)
            *value = args.at(++*i);
        return true;
    }
    // The equals sign is part of the test, so "--database" is not taken for "--data". "--data=/x"
    // gives "/x", and "--data=" gives an empty value, which the caller refuses.
    if (!arg.startsWith(name + QLatin1Char('=')))
        return false;
    *value = arg.mid(name.size() + 1);
    return true;
}

CommandLine parseCommandLine(const QStringList &args)
{
    CommandLine line;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QStringLiteral("-h") || arg == QStringLiteral("--help")) {
            line.action = CommandLine::Help;
            // Returns at once, so what follows is not looked at: "--help --other" is no error.
            return line;
        }
        if (arg == QStringLiteral("-v") || arg == QStringLiteral("--version")) {
            line.action = CommandLine::Version;
            return line;
        }
        QString value;
        bool missing = false;
        // A branch that recognises its option sets the target field and the message together; the
        // value is stored only after the common check below. An option given twice keeps its last
        // value.
        QString *target = nullptr;
        QString lacking;
        if (optionValue(args, &i, QStringLiteral("--data"), &value, &missing)) {
            target = &line.dataDir;
            lacking = QStringLiteral("选项 --data 缺少目录");
        } else if (optionValue(args, &i, QStringLiteral("--server"), &value, &missing)) {
            target = &line.server;
            lacking = QStringLiteral("选项 --server 缺少服务器地址（如 \"host=… dbname=… user=…\"）");
        } else if (optionValue(args, &i, QStringLiteral("--copy-to-server"), &value, &missing)) {
            target = &line.copyTo;
            lacking = QStringLiteral("选项 --copy-to-server 缺少服务器地址（如 \"host=… dbname=… user=…\"）");
        } else {
            line.action = CommandLine::Error;
            line.error = QStringLiteral("未知选项：") + arg;
            return line;
        }
        // A value of blanks alone is refused like a missing one, but an accepted value is stored
        // untrimmed.
        if (missing || value.trimmed().isEmpty()) {
            line.action = CommandLine::Error;
            line.error = lacking;
            return line;
        }
        *target = value;
    }
    return line;
}

bool asksForHelpOrVersion(int argc, char *argv[])
{
    // argv[0] is the program itself. Whole arguments are compared, so "--data=-h" is passed over.
    for (int i = 1; i < argc; ++i) {
        for (const char *option : {"-h", "--help", "-v", "--version"}) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
        // What follows --data or --server is a value, whatever it looks like.
        if (std::strcmp(argv[i], "--data") == 0 || std::strcmp(argv[i], "--server") == 0 ||
            std::strcmp(argv[i], "--copy-to-server") == 0)
            ++i;
    }
    return false;
}

QString helpText(const QString &program)
{
    return QStringLiteral("用法：%1 [选项]\n"
                          "按摩水疗门店管理系统。\n"
                          "\n"
                          "选项：\n"
                          "  --data <目录>   使用指定的数据目录（例如另一家门店），目录不存在时自动创建\n"
                          "  --server \"host=… dbname=… user=…\"\n"
                          "                  门店数据放在 PostgreSQL 服务器上（多台终端共用一家门店）；\n"
                          "                  密码取自 ~/.pgpass，没有时启动时输入。地址记入 config.ini（不含密码）\n"
                          "  --copy-to-server \"host=… dbname=… user=…\"\n"
                          "                  把本机门店（数据目录中的数据库文件）复制到一个空的 PostgreSQL 数据库，\n"
                          "                  列出两边每个表的行数与金额合计后退出；目标数据库不是空的则不复制\n"
                          "  -h, --help      显示本帮助并退出\n"
                          "  -v, --version   显示版本并退出\n"
                          "\n"
                          "不带 --data 时：程序所在目录可写则数据保存在其中的 data 目录（便携方式），\n"
                          "否则保存在用户数据目录（Linux 上为 ~/.local/share/velmar）。\n"
                          "不带 --server 时：config.ini 记有服务器地址则用该服务器，否则用本机数据库文件。\n")
        .arg(program);
}

QString programVersion()
{
    // BUILD_VERSION has to be defined as a string literal, because QStringLiteral does its work at
    // compile time.
    return QStringLiteral(BUILD_VERSION);
}

QString versionText(const QString &program)
{
    return program + QLatin1Char(' ') + programVersion() + QLatin1Char('\n');
}

#ifdef Q_OS_WIN
static void printToWindowsHandle(const QString &text, bool toError)
{
    HANDLE handle = GetStdHandle(toError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    // A window program has no standard handles unless they were redirected, so it joins the
    // console of the process that started it and opens that console's output by name. A valid
    // handle skips this, which keeps a redirection into a file or pipe working.
    if ((handle == nullptr || handle == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS))
        handle = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return;
    DWORD mode = 0;
    DWORD written = 0;
    // GetConsoleMode() succeeds for a console handle and fails for a file or pipe, which tells the
    // two cases apart.
    if (GetConsoleMode(handle, &mode)) {
        // WriteConsoleW counts UTF-16 units, which is also what QString::size() gives.
        WriteConsoleW(handle, reinterpret_cast<const wchar_t *>(text.utf16()), DWORD(text.size()), &written, nullptr);
        return;
    }
    const QByteArray bytes = text.toUtf8();
    WriteFile(handle, bytes.constData(), DWORD(bytes.size()), &written, nullptr);
}
#endif

void printText(const QString &text, bool toError)
{
#ifdef Q_OS_WIN
    printToWindowsHandle(text, toError);
#else
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), toError ? stderr : stdout);
    // Flushed at once, so the text is out before the process goes on or ends.
    std::fflush(toError ? stderr : stdout);
#endif
}
