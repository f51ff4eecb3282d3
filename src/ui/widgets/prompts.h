#pragma once
// The windows' messages, questions, file choices and progress dialogs, and how they show what an engine
// operation did. Tests answer the dialogs (tests/testutil.h) and choose files with setFileDialogHook.

#include "engine/base/outcome.h"
#include "engine/base/progress.h"

#include <QString>
#include <functional>

class QWidget;

enum class MessageKind
{
    Info = 0,
    Success = 1,
    Warning = 2,
    Error = 3,
    Question = 4
};

// Shows a message; for MessageKind::Question, true when the user agreed.
bool showMessage(MessageKind kind, const QString &title, const QString &text, QWidget *parent = nullptr);

// Shows what an engine operation did: a refusal or failure as a warning (a refusal without words, the user's
// own stop, shows nothing), a done with words as information. An account found gone is then sent back to the
// login. True when it was done.
bool showOutcome(const Outcome &outcome, QWidget *parent);
// Before an administrator-only question: true for an enabled administrator, otherwise the refusal is shown.
bool requireAdmin(const QString &refusal, QWidget *parent);
// Tells an account that was disabled or deleted and ends its session; true when it did.
bool endSessionIfGone(QWidget *parent);

enum class FileDialogKind
{
    Save,
    Open,
    Directory
};

QString chooseSaveFile(QWidget *parent, const QString &caption, const QString &suggested, const QString &filter);
QString chooseOpenFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);
QString chooseDirectory(QWidget *parent, const QString &caption, const QString &dir);
// A test's file chooser, asked in place of the dialog; an empty hook removes it.
using FileDialogHook = std::function<QString(FileDialogKind kind, const QString &caption, const QString &suggested,
                                             const QString &filter)>;
void setFileDialogHook(FileDialogHook hook);

// The progress dialog of one piece of long work, shown once it has run for the delay, or `atOnce` for work
// known to be long (a large export, a print, an import), so that the window never looks dead; it closes when
// the last copy of the returned function goes.
WorkProgress startProgress(const QString &title, const QString &label, bool cancellable, QWidget *parent,
                           bool atOnce = false);
// The same dialog, shown at once, for work the engine starts on its own (only when it is long), without a
// window and without a cancel button.
ProgressDisplay progressDisplay();
// How long work runs before its progress dialog appears (500 ms); tests show it at once.
void setProgressDelay(int milliseconds);
