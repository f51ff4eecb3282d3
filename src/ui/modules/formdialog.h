#pragma once

#include <QDialog>
#include <QJsonObject>
#include <QMap>
#include <QString>

class QCheckBox;
class QWidget;

// The record form of a module: one typed editor per field, checks and saving through the record layer.
class FormDialog : public QDialog
{
    Q_OBJECT
public:
    FormDialog(const QJsonObject &module, int recordId, QWidget *parent = nullptr);
    ~FormDialog() override;

    QWidget *makeEditor(const QJsonObject &field, const QJsonObject &record, QWidget *parent);
    void doSave();

private:
    QString editorValue(const QString &key) const;
    void resetForNext();

    QJsonObject module;
    int recordId = 0;
    QMap<QString, QWidget *> editors;
    QCheckBox *continueBox = nullptr;
    // An edit's loaded record and what each editor first showed of it.
    QJsonObject stored;
    QMap<QString, QString> shownValues;
};
