#pragma once

#include "engine/schema/definitions.h"

#include <QDialog>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

class BillLinesGrid;
class QCheckBox;
class QGridLayout;
class QWidget;

// The record form of a module: one typed editor per field, checks and saving through the record layer.
class FormDialog : public QDialog
{
    Q_OBJECT
public:
    FormDialog(const QJsonObject &module, int recordId, QWidget *parent = nullptr);
    ~FormDialog() override;

    QWidget *makeEditor(const FieldDef &field, const QJsonObject &record, QWidget *parent);
    void doSave();
    // 取消 and Escape: unsaved line changes are dropped only after asking.
    void reject() override;

    // Puts text into the editor of key as if typed there (fills and computed fields use it); a link field
    // a picker fills keeps the text as its value.
    void setEditorText(const QString &key, const QString &text);
    // The id a link field will be saved with.
    QString linkValue(const QString &key) const { return linkValues.value(key); }
    BillLinesGrid *billLines() const { return lines; }

private:
    void fitToScreen(QWidget *parent);
    QWidget *buildHeader(bool moneyLocked, bool adminLocked);
    // The fields in a scrolling panel, their links and computed fields connected.
    QWidget *buildFieldPanel(const QJsonObject &record, const QStringList &locked);
    // Adds a label and an editor per field, two a row; returns the row reached.
    int addFieldRows(QGridLayout *form, QWidget *panel, const QJsonObject &record, const QStringList &locked);
    QWidget *buildBillLines();
    QWidget *buildFooter();
    void focusFirstRequired();
    QString editorValue(const QString &key) const;
    void resetForNext();
    void connectLinksAndCalcs();
    void recompute(const FieldDef &field);

    QJsonObject module;
    ModuleDef def;
    int recordId = 0;
    QMap<QString, QWidget *> editors;
    QCheckBox *continueBox = nullptr;
    // An edit's loaded record and what each editor first showed of it.
    QJsonObject stored;
    QMap<QString, QString> shownValues;
    // Link fields have no editor: the id a picker filled in, else the stored one.
    QMap<QString, QString> linkValues;
    bool computing = false;
    BillLinesGrid *lines = nullptr; // the bill's lines, when the form is a bill's
    // Why this record cannot be saved at all (an append-only row, or a module that is the administrator's
    // alone); empty when it can.
    QString saveRefusal;
};
