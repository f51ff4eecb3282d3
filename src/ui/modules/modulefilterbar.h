#pragma once

#include <QString>
#include <QWidget>

class ModuleQuery;
class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;

// A button of the module page's toolbar: a pointing cursor, its key in the tooltip.
QPushButton *toolbarButton(const QString &text, const QString &name, const QString &tip, QWidget *parent);
// The row of one toolbar group, which wraps as a whole.
QHBoxLayout *toolbarGroupLayout(QWidget *group);

// The keyword search of a module's list (box, 查询, 清空) and its two select filters. The select filters sit
// in a group of their own beside the bar, so that a narrow toolbar wraps them on their own.
class ModuleFilterBar : public QWidget
{
    Q_OBJECT
public:
    // The select group is created beside the bar, in `parent`.
    ModuleFilterBar(const QString &searchHint, QWidget *parent);

    QWidget *selectGroup() const { return selects; }
    // The select filters' choices as the query offers them; filling them starts no search.
    void fill(const ModuleQuery &query);
    QString keyword() const;
    // The chosen option of a select filter; empty for all.
    QString status() const;
    QString category() const;
    void focusKeyword();

signals:
    // The keyword was entered or asked for, a filter chosen, or all of it cleared.
    void changed();

private:
    void clearAll();

    QWidget *selects = nullptr;
    QLineEdit *searchBox = nullptr;
    QComboBox *statusFilter = nullptr;
    QComboBox *categoryFilter = nullptr;
};
