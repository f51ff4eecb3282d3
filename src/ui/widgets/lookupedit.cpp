#include "ui/widgets/lookupedit.h"

#include "engine/base/sql.h"
#include "engine/schema/modules.h"
#include "engine/schema/schemareader.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QIcon>
#include <QJsonArray>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QStandardItemModel>
#include <QTimer>

namespace {
const int kRowRole = Qt::UserRole + 1;
}

LookupEdit::LookupEdit(const LookupRef &ref, QWidget *parent) : QLineEdit(parent), ref(ref)
{
    model = new QStandardItemModel(this);
    completer = new QCompleter(model, this);
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer->setMaxVisibleItems(kLookupLimit);
    // Down on the last line stays there: wrapping to no line would make Return keep the typed text.
    completer->setWrapAround(false);
    // Driven by hand, not through setCompleter: the line edit must not overwrite the typed text while
    // the user moves through the list, nor filter the list a second time.
    completer->setWidget(this);
    typing = new QTimer(this);
    typing->setSingleShot(true);
    typing->setInterval(150);
    // Say what can be typed: the captions of the searched fields.
    QStringList captions;
    for (const FieldDef &field : moduleDefOf(ref.module).fields) {
        if (ref.search.contains(field.key))
            captions.append(field.caption);
    }
    setPlaceholderText(QStringLiteral("输入") + captions.join(QStringLiteral("、")) +
                       QStringLiteral("查找，或直接填写"));

    // The small arrow of the drop-down boxes, centred in the icon square instead of stretched to fill it.
    QPixmap square(32, 32);
    square.fill(Qt::transparent);
    {
        QPainter painter(&square);
        painter.drawPixmap(6, 10, QPixmap(QStringLiteral(":/arrow-down@2x.png")));
    }
    square.setDevicePixelRatio(2.0);
    QAction *openList = addAction(QIcon(square), QLineEdit::TrailingPosition);
    openList->setToolTip(QStringLiteral("列出可选记录"));
    connect(openList, &QAction::triggered, this, [this] { showMatches(); });
    connect(this, &QLineEdit::textEdited, this, [this] { typing->start(); });
    connect(typing, &QTimer::timeout, this, [this] { showMatches(); });
    connect(completer, QOverload<const QModelIndex &>::of(&QCompleter::activated), this,
            [this](const QModelIndex &index) { pickRow(index.data(kRowRole).toInt()); });
}

LookupEdit::~LookupEdit() = default;

void LookupEdit::showMatches()
{
    typing->stop();
    matches = lookupMatches(ref, text());
    model->clear();
    for (int i = 0; i < matches.size(); ++i) {
        auto *item = new QStandardItem(lookupLabel(ref, matches.at(i)));
        item->setData(i, kRowRole);
        item->setEditable(false);
        model->appendRow(item);
    }
    if (matches.isEmpty()) {
        completer->popup()->hide();
        return;
    }
    // As wide as its lines need (up to a limit), so the phone and card number are not cut off.
    const int wide = qMax(width(), qMin(640, completer->popup()->sizeHintForColumn(0) + 36));
    completer->complete(QRect(0, 0, wide, height()));
    // Return takes the first match unless the user moves down the list.
    completer->popup()->setCurrentIndex(completer->completionModel()->index(0, 0));
}

QStringList LookupEdit::shownLabels() const
{
    QStringList labels;
    for (int i = 0; i < model->rowCount(); ++i)
        labels.append(model->item(i)->text());
    return labels;
}

bool LookupEdit::listVisible() const
{
    return completer->popup()->isVisible();
}

void LookupEdit::pickRow(int row)
{
    if (row < 0 || row >= matches.size())
        return;
    typing->stop();
    const QJsonObject record = matches.at(row);
    completer->popup()->hide();
    setText(lookupText(ref, record, ref.show));
    emit picked(record);
}

void LookupEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Down && !listVisible()) {
        showMatches();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
