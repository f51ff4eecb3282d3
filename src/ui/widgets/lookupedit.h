#pragma once

#include "engine/schema/lookup.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QList>
#include <QStringList>

class QCompleter;
class QStandardItemModel;
class QTimer;

// A line editor that lists matching records of a linked module while the user types (or presses Down)
// and fills itself with the chosen record's shown field. Free text stays allowed.
class LookupEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit LookupEdit(const LookupRef &ref, QWidget *parent = nullptr);
    ~LookupEdit() override;

    const LookupRef &lookup() const { return ref; }
    // Looks the current text up now and opens the list (typing does it after a short pause).
    void showMatches();
    // The lines of the list as last looked up.
    QStringList shownLabels() const;
    bool listVisible() const;
    // Chooses match `row` of the list, as a click or Return on it does.
    void pickRow(int row);

signals:
    void picked(const QJsonObject &record);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    LookupRef ref;
    QCompleter *completer = nullptr;
    QStandardItemModel *model = nullptr;
    QTimer *typing = nullptr;
    QList<QJsonObject> matches;
};
