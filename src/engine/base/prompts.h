#pragma once
// What the engine asks of whoever shows it: a message, a question, a file to save, open or a folder.
// The windows install the real dialogs at start-up (ui/widgets/windowprompts.h); tests may replace any part.
// With nothing installed, messages go to the debug log, questions are declined and choices come back empty.
// The parent is the window that asks, passed through untouched; the engine never looks at it.

#include <QObject>
#include <QString>
#include <functional>

enum class MessageKind
{
    Info = 0,
    Success = 1,
    Warning = 2,
    Error = 3,
    Question = 4
};

enum class FileDialogKind
{
    Save,
    Open,
    Directory
};

using MessageHook = std::function<bool(MessageKind kind, const QString &title, const QString &text, QObject *parent)>;
using FileDialogHook = std::function<QString(FileDialogKind kind, const QString &caption, const QString &suggested,
                                             const QString &filter)>;
using ParentedFileDialogHook = std::function<QString(FileDialogKind kind, const QString &caption,
                                                     const QString &suggested, const QString &filter, QObject *parent)>;

// Shows a message; for MessageKind::Question, true when the user agreed.
bool showMessage(MessageKind kind, const QString &title, const QString &text, QObject *parent = nullptr);

QString chooseSaveFile(QObject *parent, const QString &caption, const QString &suggested, const QString &filter);
QString chooseOpenFile(QObject *parent, const QString &caption, const QString &dir, const QString &filter);
QString chooseDirectory(QObject *parent, const QString &caption, const QString &dir);

// The windows' implementations, installed once at start-up. Returns the message handler it replaces, so a
// test's stand-in can put it back.
MessageHook installMessageHandler(MessageHook handler);
void installFileDialogs(ParentedFileDialogHook dialogs);
// A test's file chooser, asked before the installed one; an empty hook removes it.
void setFileDialogHook(FileDialogHook hook);

// How far long work has got: done of total (total 0 while the amount is unknown). Returns false once the
// user asked to stop; work that cannot stop cleanly is started without a cancel button and ignores it.
using WorkProgress = std::function<bool(qint64 done, qint64 total)>;
using ProgressFactory =
    std::function<WorkProgress(const QString &title, const QString &label, bool cancellable, QObject *parent)>;
// The installed progress display for one piece of work; without one, progress goes nowhere. The display
// closes when the last copy of the returned function goes.
WorkProgress startProgress(const QString &title, const QString &label, bool cancellable, QObject *parent);
void installProgressDisplay(ProgressFactory factory);
