#include "ui/widgets/windowprompts.h"

#include "engine/prompts.h"
#include "ui/widgets/nicedialog.h"

#include <QFileDialog>
#include <QWidget>

void installWindowPrompts()
{
    installMessageHandler([](MessageKind kind, const QString &title, const QString &text, QObject *parent) {
        NiceDialog dialog(NiceDialog::Kind(int(kind)), title, text, qobject_cast<QWidget *>(parent));
        return dialog.exec() == QDialog::Accepted;
    });
    installFileDialogs(
        [](FileDialogKind kind, const QString &caption, const QString &start, const QString &filter, QObject *parent) {
            QWidget *window = qobject_cast<QWidget *>(parent);
            switch (kind) {
            case FileDialogKind::Save:
                return QFileDialog::getSaveFileName(window, caption, start, filter);
            case FileDialogKind::Open:
                return QFileDialog::getOpenFileName(window, caption, start, filter);
            case FileDialogKind::Directory:
                break;
            }
            return QFileDialog::getExistingDirectory(window, caption, start);
        });
}
