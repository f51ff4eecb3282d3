/*
 * Passes the engine's messages, file choices and progress to whatever handlers are installed, so
 * callers need not know whether a window exists. Each slot is a static std::function that starts
 * empty, and a request tests its slot before the call because calling an empty one throws.
 */
#include "engine/base/prompts.h"

#include <QDebug>

namespace {

MessageHook &messageHandler()
{
    static MessageHook handler;
    return handler;
}

ParentedFileDialogHook &fileDialogs()
{
    static ParentedFileDialogHook dialogs;
    return dialogs;
}

FileDialogHook &testHook()
{
    static FileDialogHook hook;
    return hook;
}

// The hook from setFileDialogHook() takes no parent, so it can't tell which window asked; the
// installed dialogs receive the parent last.
QString choose(FileDialogKind kind, QObject *parent, const QString &caption, const QString &start,
               const QString &filter)
{
    if (testHook())
        return testHook()(kind, caption, start, filter);
    if (fileDialogs())
        return fileDialogs()(kind, caption, start, filter, parent);
    return QString();
}

ProgressFactory &progressFactory()
{
    static ProgressFactory factory;
    return factory;
}

} // namespace

bool showMessage(MessageKind kind, const QString &title, const QString &text, QObject *parent)
{
    if (messageHandler())
        return messageHandler()(kind, title, text, parent);
    qWarning().noquote() << title << text;
    // False reads as a "no", so a question nobody saw is not taken as agreed.
    return false;
}

QString chooseSaveFile(QObject *parent, const QString &caption, const QString &suggested, const QString &filter)
{
    return choose(FileDialogKind::Save, parent, caption, suggested, filter);
}

QString chooseOpenFile(QObject *parent, const QString &caption, const QString &dir, const QString &filter)
{
    return choose(FileDialogKind::Open, parent, caption, dir, filter);
}

QString chooseDirectory(QObject *parent, const QString &caption, const QString &dir)
{
    return choose(FileDialogKind::Directory, parent, caption, dir, QString());
}

MessageHook installMessageHandler(MessageHook handler)
{
    // Moved out before the new handler goes in. It is empty if none was installed, and installing
    // that again restores plain logging.
    MessageHook previous = std::move(messageHandler());
    messageHandler() = std::move(handler);
    return previous;
}

void installFileDialogs(ParentedFileDialogHook dialogs)
{
    fileDialogs() = std::move(dialogs);
}

void setFileDialogHook(FileDialogHook hook)
{
    testHook() = std::move(hook);
}

WorkProgress startProgress(const QString &title, const QString &label, bool cancellable, QObject *parent)
{
    if (progressFactory())
        return progressFactory()(title, label, cancellable, parent);
    // Returning true means "carry on", so work that checks for a stop request runs to its end.
    return [](qint64, qint64) { return true; };
}

void installProgressDisplay(ProgressFactory factory)
{
    progressFactory() = std::move(factory);
}
