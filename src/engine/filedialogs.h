#pragma once
// File choosers used by every page; tests replace them with a function that returns a path.

#include <QString>
#include <functional>

class QWidget;

enum class FileDialogKind
{
    Save,
    Open,
    Directory
};

using FileDialogHook =
    std::function<QString(FileDialogKind kind, const QString &caption, const QString &suggested, const QString &filter)>;

QString chooseSaveFile(QWidget *parent, const QString &caption, const QString &suggested, const QString &filter);
QString chooseOpenFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);
QString chooseDirectory(QWidget *parent, const QString &caption, const QString &dir);
// An empty hook restores the real dialogs.
void setFileDialogHook(FileDialogHook hook);
