#include "ui/widgets/passwordprompt.h"

#include <QInputDialog>
#include <QLineEdit>

QString askPassword(QWidget *parent, const QString &title, const QString &label, bool *ok)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextEchoMode(QLineEdit::Password);
    // Labelled here too, so the prompt stays Chinese even where the toolkit's translation is missing.
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    *ok = dialog.exec() == QDialog::Accepted;
    return *ok ? dialog.textValue() : QString();
}
