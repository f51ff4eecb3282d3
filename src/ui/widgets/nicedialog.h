#pragma once

#include <QDialog>
#include <QPoint>

// The styled message and question dialog used everywhere instead of the platform message box.
class NiceDialog : public QDialog
{
    Q_OBJECT
public:
    enum Kind
    {
        Info = 0,
        Success = 1,
        Warning = 2,
        Error = 3,
        Question = 4
    };

    NiceDialog(Kind kind, const QString &title, const QString &text, QWidget *parent = nullptr);
    ~NiceDialog() override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    Kind kind;
    QPoint dragOffset;
};

void niceMsg(NiceDialog::Kind kind, const QString &title, const QString &text, QWidget *parent = nullptr);
