/*
 * Sends the three file choosers through one shared hook: while it is set, its answer is returned
 * and no dialog opens; otherwise the matching QFileDialog function runs. The hook must be in place
 * before the chooser is called.
 */
#include "filedialogs.h"

#include <QFileDialog>

static FileDialogHook &hook()
{
    // Starts empty, so the real dialogs are the default.
    static FileDialogHook h;
    return h;
}

void setFileDialogHook(FileDialogHook h)
{
    hook() = std::move(h);
}

QString chooseSaveFile(QWidget *parent, const QString &caption, const QString &suggested, const QString &filter)
{
    if (hook())
        return hook()(FileDialogKind::Save, caption, suggested, filter);
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
}

QString chooseOpenFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    if (hook())
        return hook()(FileDialogKind::Open, caption, dir, filter);
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString chooseDirectory(QWidget *parent, const QString &caption, const QString &dir)
{
    // A directory choice has no filter, so the hook gets an empty one.
    if (hook())
        return hook()(FileDialogKind::Directory, caption, dir, QString());
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}
