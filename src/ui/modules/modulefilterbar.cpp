/*
 * Builds the keyword box and the two select filters of a list toolbar and reports their use
 * through a single changed signal that carries no values. A listener reads keyword, status and
 * category back when it arrives. The selects live in a sibling widget, so whoever lays out the
 * toolbar has to place selectGroup as well as the bar. The signals of both selects are blocked
 * while code fills or resets them, so one step does not start several searches.
 */
#include "ui/modules/modulefilterbar.h"

#include "engine/lists/modulequery.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

// Passing the group to the constructor installs the layout on it, so the group must not have one
// already. Zero margins keep nested groups from adding padding to the toolbar.
QHBoxLayout *toolbarGroupLayout(QWidget *group)
{
    auto *box = new QHBoxLayout(group);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(7);
    return box;
}

QPushButton *toolbarButton(const QString &text, const QString &name, const QString &tip, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    if (!name.isEmpty())
        b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setToolTip(tip);
    return b;
}

// The select group is a child of parent, not of the bar, so hiding or deleting the bar leaves it
// in place.
ModuleFilterBar::ModuleFilterBar(const QString &searchHint, QWidget *parent)
    : QWidget(parent), selects(new QWidget(parent))
{
    QHBoxLayout *searchRow = toolbarGroupLayout(this);
    searchBox = new QLineEdit(this);
    searchBox->setObjectName(QStringLiteral("searchBox"));
    searchBox->setPlaceholderText(QStringLiteral("搜索 ") + searchHint);
    // A long list of searched fields is elided in the box; the tooltip shows all of them.
    searchBox->setToolTip(searchBox->placeholderText() + QStringLiteral("（Ctrl+F）"));
    searchBox->setMinimumWidth(200);
    searchBox->setMaximumWidth(280);
    searchRow->addWidget(searchBox);
    QPushButton *findButton = toolbarButton(QStringLiteral("查询"), QString(),
                                            QStringLiteral("按关键词查询（Ctrl+F 定位搜索框，Enter 查询）"), this);
    searchRow->addWidget(findButton);
    QPushButton *clearButton =
        toolbarButton(QStringLiteral("清空"), QStringLiteral("flat"), QStringLiteral("清空关键词与筛选"), this);
    searchRow->addWidget(clearButton);

    QHBoxLayout *selectRow = toolbarGroupLayout(selects);
    statusFilter = new QComboBox(selects);
    statusFilter->setObjectName(QStringLiteral("statusFilter"));
    statusFilter->setMinimumWidth(120);
    statusFilter->setMaximumWidth(170);
    selectRow->addWidget(statusFilter);
    categoryFilter = new QComboBox(selects);
    categoryFilter->setObjectName(QStringLiteral("categoryFilter"));
    categoryFilter->setMinimumWidth(110);
    categoryFilter->setMaximumWidth(150);
    selectRow->addWidget(categoryFilter);

    connect(findButton, &QPushButton::clicked, this, &ModuleFilterBar::changed);
    connect(searchBox, &QLineEdit::returnPressed, this, &ModuleFilterBar::changed);
    connect(clearButton, &QPushButton::clicked, this, [this] { clearAll(); });
    // This also fires when code changes the index, not just on a user's choice, hence the blockers
    // in fill and clearAll.
    connect(statusFilter, &QComboBox::currentIndexChanged, this, &ModuleFilterBar::changed);
    connect(categoryFilter, &QComboBox::currentIndexChanged, this, &ModuleFilterBar::changed);
}

// Adding the first item to an empty combo moves its index from -1 to 0, which would emit changed
// without the blockers. Items are appended, not replaced, so a second call would list every option
// twice.
void ModuleFilterBar::fill(const ModuleQuery &query)
{
    const QSignalBlocker blockStatus(statusFilter);
    const QSignalBlocker blockCategory(categoryFilter);
    statusFilter->addItem(query.statusAllCaption());
    statusFilter->addItems(query.statusOptions());
    categoryFilter->addItem(query.categoryAllCaption());
    categoryFilter->addItems(query.categoryOptions());
    // The caption counts as one item: with no categories the count is 1 and the filter is hidden,
    // with one category it is 2 and shown.
    categoryFilter->setVisible(categoryFilter->count() >= 2);
}

QString ModuleFilterBar::keyword() const
{
    return searchBox->text();
}

// Index 0 is the "all" caption and -1 an unfilled combo; both give an empty string. Index 2 gives
// the second option's text.
QString ModuleFilterBar::status() const
{
    return statusFilter->currentIndex() > 0 ? statusFilter->currentText() : QString();
}

QString ModuleFilterBar::category() const
{
    return categoryFilter->currentIndex() > 0 ? categoryFilter->currentText() : QString();
}

// Selecting the old keyword lets the next typing replace it.
void ModuleFilterBar::focusKeyword()
{
    searchBox->setFocus(Qt::ShortcutFocusReason);
    searchBox->selectAll();
}

// With both filters set, unblocked resets would emit changed twice before the final emit, three
// searches in all. The inner scope ends the blocking once both are back at index 0. Clearing the
// box needs no blocker, as only its Enter key is connected.
void ModuleFilterBar::clearAll()
{
    searchBox->clear();
    {
        const QSignalBlocker blockStatus(statusFilter);
        const QSignalBlocker blockCategory(categoryFilter);
        statusFilter->setCurrentIndex(0);
        categoryFilter->setCurrentIndex(0);
    }
    emit changed();
}
