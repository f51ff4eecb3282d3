/*
 * Builds an entry form from a module's field definitions and turns the editors back into a record
 * when saving. The constructor loads the record, settles what is locked, builds header, fields,
 * bill lines and footer, and for an existing record notes the text each editor shows. doSave
 * compares against that note: a changed field is read from its editor, an untouched one is written
 * back from the stored record, so display formatting does not alter data. In between, lookups and
 * computed fields write through setEditorText. For an existing bill a BillLinesGrid holds a draft
 * of the lines, which doSave passes on together with the header fields.
 */
#include "ui/modules/formdialog.h"

#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/base/sql.h"
#include "engine/base/valuetext.h"
#include "engine/bill/billdraft.h"
#include "engine/bill/billstore.h"
#include "engine/schema/autocode.h"
#include "engine/schema/calc.h"
#include "engine/schema/lookup.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "engine/schema/schemareader.h"
#include "ui/modules/billlinesgrid.h"
#include "ui/widgets/appstyle.h"
#include "ui/widgets/lookupedit.h"
#include "ui/widgets/nicedialog.h"
#include "ui/widgets/numbervalidator.h"
#include "ui/widgets/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kReadOnlyStyle = QStringLiteral("background:#F5F7FB;color:#6B7A90;");

// Item 0 is the blank entry makeEditor puts first, so an empty value selects "nothing chosen".
// Otherwise the match is exact and case-sensitive. For an unlisted value a fixed box gains an
// extra item, while an editable box goes to index -1 and takes the value as free text.
void selectExactly(QComboBox *box, const QString &value)
{
    if (value.isEmpty()) {
        box->setCurrentIndex(0);
        return;
    }
    int index = box->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A stored value that is no option (an action may write one) is shown, or saving would erase it.
    if (index < 0 && !box->isEditable()) {
        box->addItem(value);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
    // Free text of an editable box must survive a re-edit, or saving would erase it.
    if (index < 0 && box->isEditable())
        box->setEditText(value);
}

// The stored value as text, unformatted: what an untouched field saves back.
QString storedText(const QJsonObject &record, const FieldDef &field)
{
    const QJsonValue value = record.value(field.column());
    if (value.isString())
        return value.toString();
    // Neither text nor number, which includes a column the record does not have, counts as empty.
    if (!value.isDouble())
        return QString();
    // recVal also supplies the text makeEditor selects, so a yes/no field saves back the same
    // wording it was shown with.
    if (field.type == FieldType::Bool)
        return recVal(record, field);
    // The shortest digits that read back as the same number, without an exponent: 0.1 stays "0.1"
    // and 1234567 stays "1234567". A fixed number of decimals would change values on an untouched
    // save.
    return QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest);
}

// A picture editor is a plain QWidget around a line edit, marked by the imageRow property. The
// mark is needed because date editors and editable combo boxes also contain a QLineEdit of their
// own and would be mistaken for one. The editor must not be null.
QLineEdit *imageLineEdit(QWidget *editor)
{
    return editor->property("imageRow").toBool() ? editor->findChild<QLineEdit *>() : nullptr;
}

} // namespace

FormDialog::FormDialog(const QJsonObject &module, int recordId, QWidget *parent)
    : QDialog(parent), module(module), def(moduleDefOf(module)), recordId(recordId)
{
    setWindowTitle((recordId > 0 ? QStringLiteral("编辑 - ") : QStringLiteral("新增 - ")) +
                   (def.named ? def.name : QStringLiteral("记录")));
    fitToScreen(parent);
    // An empty object is what makes makeEditor fall back to the field defaults.
    const QJsonObject record = recordId >= 1 ? loadRecord(module, recordId) : QJsonObject();
    stored = record;
    // What made the amount of a record that has taken money is shown locked; saving would refuse it anyway.
    const QStringList moneyLocked = moneyLockedFields(module, recordId);
    QStringList locked = moneyLocked;
    // A row of money that moved is shown, never changed: a correction is a reversing action. A module that is
    // the administrator's is shown to everyone else, and a field that is theirs is shown locked.
    saveRefusal = appendOnlyRefusal(module, recordId);
    // The first refusal found is kept. It must be settled before the builders run: the header
    // shows it, addFieldRows locks the fields by it and the footer disables saving.
    if (saveRefusal.isEmpty())
        saveRefusal = handWriteRefusal(module, recordId);
    const QStringList adminFields = adminWrittenFields(module);
    locked += adminFields;

    auto *dialogBox = new QVBoxLayout(this);
    dialogBox->setContentsMargins(0, 0, 0, 0);
    dialogBox->setSpacing(0);
    dialogBox->addWidget(buildHeader(!moneyLocked.isEmpty(), !adminFields.isEmpty()));
    dialogBox->addWidget(buildFieldPanel(record, locked), 1);
    if (QWidget *billLinesBand = buildBillLines())
        dialogBox->addWidget(billLinesBand, 1);
    dialogBox->addWidget(buildFooter());

    // What each editor shows before the user acts: a field still showing it is untouched.
    if (recordId > 0) {
        // Taken through editorValue, the same call doSave compares with, so trimming and date
        // formats cannot make a field look changed. It has to wait until the editors are filled.
        for (auto it = editors.cbegin(); it != editors.cend(); ++it)
            shownValues.insert(it.key(), editorValue(it.key()));
    } else {
        focusFirstRequired();
    }
    setStyleSheet(appStyle());
}

void FormDialog::fitToScreen(QWidget *parent)
{
    // Never taller or wider than the screen leaves room for, with a title bar above: the fields scroll and
    // the buttons stay in reach on a small screen.
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // Leaves 16 pixels of width and 48 of height free, but never goes below 320 x 240. An
    // available area of 800 x 600 gives 784 x 552, so the dialog opens at that size instead of 820
    // x 620; its minimum of 760 x 420 still fits.
    const QSize room =
        screen ? (screen->availableGeometry().size() - QSize(16, 48)).expandedTo(QSize(320, 240)) : QSize(820, 620);
    // Bounded as well, because a minimum larger than the room would override the size set next.
    setMinimumSize(QSize(760, 420).boundedTo(room));
    resize(QSize(820, 620).boundedTo(room));
}

QWidget *FormDialog::buildHeader(bool moneyLocked, bool adminLocked)
{
    // The band styles name their own frame: unscoped, they would cascade onto the labels and buttons inside
    // (a white "保  存" with white text, underlined headings).
    auto *header = new QFrame(this);
    header->setObjectName(QStringLiteral("formHeader"));
    header->setStyleSheet(QStringLiteral("QFrame#formHeader{background:#FFFFFF;border-bottom:1px solid #E4EAF3;}"));
    auto *headerBox = new QHBoxLayout(header);
    headerBox->setContentsMargins(24, 16, 24, 16);
    auto *titles = new QVBoxLayout();
    auto *heading = new QLabel((recordId > 0 ? QStringLiteral("编辑记录") : QStringLiteral("新建记录")) +
                                   QStringLiteral("  ·  ") + def.name,
                               header);
    heading->setObjectName(QStringLiteral("cardTitle"));
    // Only one hint is shown, the most restrictive first: no saving at all, then money fields
    // locked, then administrator fields locked, then the module's own hint.
    auto *hint = new QLabel(!saveRefusal.isEmpty() ? saveRefusal
                            : moneyLocked ? QStringLiteral("已收款：灰色的金额相关字段不能再修改，其他内容仍可修改")
                            : adminLocked ? QStringLiteral("灰色的字段仅管理员可修改，其他内容仍可修改")
                                          : def.hint,
                            header);
    hint->setWordWrap(true);
    hint->setObjectName(QStringLiteral("hint"));
    titles->addWidget(heading);
    titles->addWidget(hint);
    headerBox->addLayout(titles);
    headerBox->addStretch();
    return header;
}

// A bill's lines under its header, outside the fields' scrolling panel so both stay in sight; the header's
// figures follow each change, so a save keeps them.
QWidget *FormDialog::buildBillLines()
{
    // With nullptr the constructor adds no band, and lines stays unset, which sends doSave and
    // reject down their plain paths. The same holds for a new bill, which gets only a hint because
    // the grid needs a stored id.
    if (!billsEnabled() || S(module.value(QStringLiteral("id"))) != QStringLiteral("orders"))
        return nullptr;
    auto *band = new QFrame(this);
    band->setObjectName(QStringLiteral("billLinesBand"));
    band->setStyleSheet(QStringLiteral("QFrame#billLinesBand{background:#FFFFFF;border-top:1px solid #E4EAF3;}"));
    auto *box = new QVBoxLayout(band);
    box->setContentsMargins(24, 10, 24, 10);
    if (recordId <= 0) {
        auto *hint = new QLabel(QStringLiteral("保存单据后即可在此添加收银单明细"), band);
        hint->setObjectName(QStringLiteral("hint"));
        box->addWidget(hint);
        return band;
    }
    lines = new BillLinesGrid(recordId, band);
    box->addWidget(lines);
    connect(lines, &BillLinesGrid::billChanged, this, [this](const QJsonObject &fresh) {
        // Keys the form has no editor for are skipped. The others are the header figures that can
        // move with the lines.
        for (const char *key : {"amount", "service", "tech", "price", "qty", "hours", "duration", "discount"}) {
            const QString k = QLatin1String(key);
            if (!editors.contains(k))
                continue;
            const QJsonValue v = fresh.value(QStringLiteral("f_") + k);
            setEditorText(k, v.isDouble() ? numText(v.toDouble()) : S(v));
            // The new figure goes into the editor, shownValues and stored alike, so doSave sees
            // the field as untouched and writes the fresh value. If an amount goes from 200 to
            // 260, the editor and the note both read "260" and storedText yields "260". Without
            // the note it would count as the user's edit; without stored, saving would bring back
            // 200.
            shownValues.insert(k, editorValue(k));
            stored.insert(QStringLiteral("f_") + k, v);
        }
    });
    // Room for the lines: the form grows to what the screen leaves.
    const QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    // Runs after fitToScreen and replaces its size. An available area of 1280 x 720 leaves 1264 x
    // 672, so the form becomes 1120 x 672.
    if (screen)
        resize(QSize(1120, 740).boundedTo(screen->availableGeometry().size() - QSize(16, 48)));
    return band;
}

QWidget *FormDialog::buildFieldPanel(const QJsonObject &record, const QStringList &locked)
{
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{border:none;background:#F7F9FC;}"));
    auto *panel = new QFrame(scroll);
    panel->setObjectName(QStringLiteral("formPanel"));
    panel->setStyleSheet(QStringLiteral("QFrame#formPanel{background:#F7F9FC;}"));
    auto *form = new QGridLayout(panel);
    form->setContentsMargins(24, 20, 24, 20);
    form->setHorizontalSpacing(22);
    form->setVerticalSpacing(14);
    // Columns 1 and 3 hold editors and share the spare width; columns 0 and 2 hold captions and
    // stay as narrow as their text.
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);
    form->setColumnStretch(0, 0);
    form->setColumnStretch(2, 0);

    // The returned row may still be half filled, so the note goes one below it. Three half-width
    // fields return 1, with the third in row 1; the note then lands in row 2 and the stretch in
    // row 3.
    int row = addFieldRows(form, panel, record, locked);
    const QString &note = def.formNote;
    if (!note.isEmpty()) {
        auto *noteLabel = new QLabel(note, panel);
        noteLabel->setObjectName(QStringLiteral("hint"));
        noteLabel->setWordWrap(true);
        form->addWidget(noteLabel, row + 1, 0, 1, 4);
        row += 1;
    }
    // An empty row takes the spare height, which keeps the fields together at the top.
    form->setRowStretch(row + 1, 1);
    // Connected only after the editors hold their first values, so opening a record does not
    // recompute its stored figures.
    connectLinksAndCalcs();
    scroll->setWidget(panel);
    return scroll;
}

int FormDialog::addFieldRows(QGridLayout *form, QWidget *panel, const QJsonObject &record, const QStringList &locked)
{
    // Two fields a row; a full-width one takes a row of its own.
    int row = 0;
    int slot = 0;
    const QStringList picked = pickedLinkKeys(module);
    // Copied on purpose: ro is switched on below for this record only, and def keeps the flags of
    // the schema.
    for (FieldDef field : def.fields) {
        // A link holds a record's id for the flows; nobody types it, and a picker fills the ones the form sets.
        if (field.isLink()) {
            if (picked.contains(field.key))
                linkValues.insert(field.key, recordId > 0 ? storedText(record, field) : QString());
            continue;
        }
        if (locked.contains(field.key) || !saveRefusal.isEmpty())
            field.ro = true;
        const bool fullWidth = field.rule().fullWidth;
        // A full-width field cannot start in the right half. A half-width A, a full-width B and a
        // half-width C land in rows 0, 1 and 2, with the right half of row 0 left empty.
        if (fullWidth && slot == 1) {
            ++row;
            slot = 0;
        }
        auto *label = new QLabel((field.req ? QStringLiteral("* ") : QString()) + field.caption, panel);
        label->setStyleSheet(QStringLiteral("color:#3A4A63;font-weight:bold;"));
        // Slot 0 uses columns 0 and 1, slot 1 uses columns 2 and 3: caption first, editor next to
        // it.
        form->addWidget(label, row, 2 * slot);
        QWidget *editor = makeEditor(field, record, panel);
        editors.insert(field.key, editor);
        if (fullWidth) {
            form->addWidget(editor, row, 1, 1, 3);
            ++row;
            slot = 0;
        } else {
            form->addWidget(editor, row, 2 * slot + 1);
            if (slot == 1) {
                ++row;
                slot = 0;
            } else {
                slot = 1;
            }
        }
    }
    return row;
}

QWidget *FormDialog::buildFooter()
{
    auto *footer = new QFrame(this);
    footer->setObjectName(QStringLiteral("formFooter"));
    footer->setStyleSheet(QStringLiteral("QFrame#formFooter{background:#FFFFFF;border-top:1px solid #E4EAF3;}"));
    auto *footBox = new QHBoxLayout(footer);
    footBox->setContentsMargins(24, 12, 24, 12);
    // Entering several records in a row makes sense for new ones only; on an edit continueBox
    // stays unset and doSave closes the dialog after saving.
    if (recordId == 0) {
        continueBox = new QCheckBox(QStringLiteral("保存后继续新增"), footer);
        footBox->addWidget(continueBox);
    }
    footBox->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("取消"), footer);
    cancel->setMinimumWidth(90);
    auto *save = new QPushButton(QStringLiteral("保  存"), footer);
    save->setObjectName(QStringLiteral("primary"));
    save->setMinimumWidth(110);
    save->setEnabled(saveRefusal.isEmpty());
    // Return in an editor would otherwise press the first button in the tab chain, "取消", and drop the input.
    cancel->setAutoDefault(false);
    save->setDefault(true);
    footBox->addWidget(cancel);
    footBox->addWidget(save);
    // reject is virtual, so this reaches FormDialog::reject and its question about unsaved lines.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, [this] { doSave(); });
    return footer;
}

void FormDialog::focusFirstRequired()
{
    // A new record starts where typing is needed: the first required field that is still empty.
    for (const FieldDef &field : def.fields) {
        // A link field has no editor, and casting the resulting null gives null again. Combo
        // boxes, date editors and multi-line boxes are passed over too, as they are no QLineEdit.
        auto *line = qobject_cast<QLineEdit *>(editors.value(field.key));
        if (line && !line->isReadOnly() && line->text().isEmpty() && field.req) {
            // Focus set before the dialog is shown would go to the default button instead.
            QTimer::singleShot(0, line, [line] { line->setFocus(); });
            return;
        }
    }
}

FormDialog::~FormDialog() = default;

// A field the form must not change (`ro`) shows its value in an editor that takes no input, whatever its
// kind: a choice left open would look changed and then be ignored on saving.
static QWidget *lockedIfReadOnly(const FieldDef &field, QWidget *editor)
{
    if (field.ro) {
        editor->setEnabled(false);
        editor->setStyleSheet(kReadOnlyStyle);
    }
    return editor;
}

// Picks the widget by the field's editor kind; kinds without a branch of their own end in the line
// edit at the bottom. Whatever is returned here must be readable by editorValue and writable by
// setEditorText, so a new widget class needs a branch in both.
QWidget *FormDialog::makeEditor(const FieldDef &field, const QJsonObject &record, QWidget *parent)
{
    const FieldType type = field.type;
    const EditorKind kind = field.rule().editor;
    const QString value = record.isEmpty() ? fieldDefault(field) : recVal(record, field);
    const QString name = QStringLiteral("edit_") + field.key;

    if (kind == EditorKind::Choice || kind == EditorKind::YesNo) {
        auto *box = new QComboBox(parent);
        box->setObjectName(name);
        box->setMinimumHeight(32);
        // The blank entry has to stay first: selectExactly and resetForNext use index 0 for
        // "nothing chosen".
        box->addItem(QString());
        if (kind == EditorKind::Choice) {
            box->addItems(field.opts);
            box->setEditable(field.editable);
        } else {
            box->addItems({QStringLiteral("是"), QStringLiteral("否")});
        }
        selectExactly(box, value);
        return lockedIfReadOnly(field, box);
    }
    if (kind == EditorKind::Date) {
        auto *edit = new QDateEdit(parent);
        edit->setObjectName(name);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        const QDate date = readDate(value);
        // A date editor cannot be blank, so an empty or unreadable value shows today. On an
        // existing record that today is noted in shownValues, and if nobody changes it doSave
        // writes back the stored text, not today's date.
        edit->setDate(date.isValid() ? date : todayDate());
        edit->setMinimumHeight(32);
        return lockedIfReadOnly(field, edit);
    }
    if (kind == EditorKind::DateTime) {
        auto *edit = new QDateTimeEdit(parent);
        edit->setObjectName(name);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
        const QDateTime moment = readDateTime(value);
        edit->setDateTime(moment.isValid() ? moment : nowTime());
        edit->setMinimumHeight(32);
        return lockedIfReadOnly(field, edit);
    }
    if (kind == EditorKind::Time) {
        auto *edit = new QTimeEdit(parent);
        edit->setObjectName(name);
        edit->setDisplayFormat(QStringLiteral("HH:mm"));
        const QTime time = readTime(value);
        edit->setTime(time.isValid() ? time : nowTime().time());
        edit->setMinimumHeight(32);
        return lockedIfReadOnly(field, edit);
    }
    if (kind == EditorKind::MultiLine) {
        auto *edit = new QPlainTextEdit(parent);
        edit->setObjectName(name);
        edit->setPlainText(value);
        edit->setMinimumHeight(76);
        edit->setMaximumHeight(140);
        return lockedIfReadOnly(field, edit);
    }
    if (kind == EditorKind::Picture) {
        auto *imageRow = new QWidget(parent);
        imageRow->setObjectName(name);
        // The mark imageLineEdit looks for when the path is read, filled or focused.
        imageRow->setProperty("imageRow", true);
        auto *rowBox = new QHBoxLayout(imageRow);
        rowBox->setContentsMargins(0, 0, 0, 0);
        auto *path = new QLineEdit(value, imageRow);
        path->setPlaceholderText(QStringLiteral("图片路径或说明"));
        path->setMinimumHeight(32);
        auto *browse = new QPushButton(QStringLiteral("浏览..."), imageRow);
        browse->setMaximumWidth(80);
        browse->setAutoDefault(false);
        rowBox->addWidget(path);
        rowBox->addWidget(browse);
        connect(browse, &QPushButton::clicked, this, [this, path] {
            const QString chosen = chooseOpenFile(this, QStringLiteral("选择图片"), QString(),
                                                  QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp)"));
            // An empty result leaves the present path alone.
            if (!chosen.isEmpty())
                path->setText(chosen);
        });
        return lockedIfReadOnly(field, imageRow);
    }

    const LookupRef link = lookupRef(field);
    // A lookup is offered only where the user may type: not for generated codes, read-only fields
    // or types other than text. connectLinksAndCalcs later finds the pickers by casting to
    // LookupEdit.
    const bool linked = link.isValid() && field.autoPattern.isEmpty() && !field.ro && type == FieldType::Text;
    auto *edit = linked ? new LookupEdit(link, parent) : new QLineEdit(parent);
    edit->setText(value);
    edit->setObjectName(name);
    edit->setMinimumHeight(32);
    // The validator is owned by the line edit and goes with it. Its second argument is false for
    // the fields in def.noNegative, the same list doSave tests again.
    if (kind == EditorKind::Number)
        new NumberValidator(edit, !def.noNegative.contains(field.key));
    if (kind == EditorKind::Masked)
        edit->setEchoMode(QLineEdit::Password);
    // Generated codes are read-only. A stored code is shown as it is, and a new one is made only
    // when the value is empty.
    if (!field.autoPattern.isEmpty()) {
        edit->setReadOnly(true);
        edit->setStyleSheet(kReadOnlyStyle);
        if (value.isEmpty())
            edit->setText(autoCode(module, field.json));
    } else if (field.ro || kind == EditorKind::ReadOnly) {
        edit->setReadOnly(true);
        edit->setStyleSheet(kReadOnlyStyle);
    }
    if (!field.placeholder.isEmpty())
        edit->setPlaceholderText(field.placeholder);
    else if (!field.hint.isEmpty())
        edit->setPlaceholderText(field.hint);
    return edit;
}

// Gives the editor's content as trimmed or fixed-format text, and an empty string for a key
// without an editor. doSave, recompute and the shownValues note all read through here, so a change
// of format must apply to all of them at once.
QString FormDialog::editorValue(const QString &key) const
{
    QWidget *editor = editors.value(key);
    if (!editor)
        return QString();
    if (auto *box = qobject_cast<QComboBox *>(editor))
        return box->currentText().trimmed();
    // QDateEdit and QTimeEdit derive from QDateTimeEdit, so they must be tried before it. In the
    // other order a plain date would come back with a time attached.
    if (auto *date = qobject_cast<QDateEdit *>(editor))
        return date->date().toString(QStringLiteral("yyyy-MM-dd"));
    if (auto *time = qobject_cast<QTimeEdit *>(editor))
        return time->time().toString(QStringLiteral("HH:mm"));
    if (auto *moment = qobject_cast<QDateTimeEdit *>(editor))
        return moment->dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (auto *text = qobject_cast<QPlainTextEdit *>(editor))
        return text->toPlainText().trimmed();
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        return line->text().trimmed();
    if (QLineEdit *path = imageLineEdit(editor))
        return path->text().trimmed();
    return QString();
}

// The write side of editorValue, used by lookups, computed fields and bill changes. A key held in
// linkValues has no editor and is stored there. An unknown key does nothing, since each cast of a
// null editor fails.
void FormDialog::setEditorText(const QString &key, const QString &text)
{
    if (linkValues.contains(key)) {
        linkValues.insert(key, text);
        return;
    }
    QWidget *editor = editors.value(key);
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        // Unlike selectExactly, a fixed box is not given a new item here: text that is no option
        // leaves the choice as it was.
        const int index = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            box->setCurrentIndex(index);
        else if (box->isEditable())
            box->setEditText(text);
    } else if (auto *date = qobject_cast<QDateEdit *>(editor)) {
        const QDate day = readDate(text);
        // Text that does not read as a date leaves the present one in place.
        if (day.isValid())
            date->setDate(day);
    } else if (auto *time = qobject_cast<QTimeEdit *>(editor)) {
        const QTime moment = readTime(text);
        if (moment.isValid())
            time->setTime(moment);
    } else if (auto *both = qobject_cast<QDateTimeEdit *>(editor)) {
        const QDateTime moment = readDateTime(text);
        if (moment.isValid())
            both->setDateTime(moment);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(editor)) {
        plain->setPlainText(text);
    } else if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        // A generated or locked value is not overwritten by a pick or a calculation.
        if (line->isReadOnly())
            return;
        line->setText(text);
        // A filled value counts as the user's own edit.
        line->setModified(true);
    } else if (QLineEdit *path = editor ? imageLineEdit(editor) : nullptr) {
        path->setText(text);
    }
}

void FormDialog::connectLinksAndCalcs()
{
    for (const FieldDef &field : def.fields) {
        if (auto *picker = qobject_cast<LookupEdit *>(editors.value(field.key))) {
            connect(picker, &LookupEdit::picked, this, [this, picker](const QJsonObject &record) {
                const LookupRef &link = picker->lookup();
                // Each pair names a field of this form first and the source in the picked record
                // second, so one pick can fill several fields, links included.
                for (const auto &pair : link.fill)
                    setEditorText(pair.first, lookupText(link, record, pair.second));
            });
            // Typed text names nobody in particular: the id of an earlier pick no longer belongs to it.
            connect(picker, &QLineEdit::textEdited, this, [this, picker] {
                for (const auto &pair : picker->lookup().fill) {
                    // Only targets filled from the record's id are emptied; other filled fields
                    // keep their text, which the user can see and correct.
                    if (pair.second == QStringLiteral("id") && linkValues.contains(pair.first))
                        linkValues.insert(pair.first, QString());
                }
            });
        }
        const QString &expression = field.calc;
        if (expression.isEmpty() || !editors.contains(field.key))
            continue;
        // Only inputs shown as line edits are watched, so a change in a combo box or date editor
        // does not start a calculation by itself.
        for (const QString &input : calcInputs(expression)) {
            if (auto *line = qobject_cast<QLineEdit *>(editors.value(input)))
                connect(line, &QLineEdit::textChanged, this, [this, field] { recompute(field); });
        }
    }
}

void FormDialog::recompute(const FieldDef &field)
{
    // A chain of computed fields settles in one pass; a loop in the schema must not recurse forever.
    if (computing)
        return;
    computing = true;
    double result = 0;
    // Feeds evalCalc one input at a time; false means the input cannot be used, because the form
    // lacks the field or its text is no number. When the calculation fails, the computed field
    // keeps its text.
    const auto value = [this](const QString &key, double *x) {
        if (!editors.contains(key))
            return false;
        const QString text = editorValue(key);
        // A blank input counts as 0, so a sum over partly filled fields still gives a result.
        if (text.isEmpty()) {
            *x = 0;
            return true;
        }
        if (!isNumberText(text))
            return false;
        *x = QLocale::c().toDouble(text);
        return true;
    };
    if (evalCalc(field.calc, value, &result)) {
        // Money gets two fixed decimals, so 12.5 becomes "12.50"; other results go through
        // numText.
        const QString text = field.type == FieldType::Money ? QString::number(result, 'f', 2) : numText(result);
        auto *line = qobject_cast<QLineEdit *>(editors.value(field.key));
        // A read-only computed field shows what a new record will store; a stored one keeps its value.
        if (line && field.ro) {
            if (recordId <= 0)
                line->setText(text);
        } else {
            setEditorText(field.key, text);
        }
    }
    computing = false;
}

namespace {

// Turns a bill outcome into the form saveRecordLogged reports in, where an empty text means
// success, so doSave can treat both ways of saving alike.
QString outcomeError(const BillOutcome &outcome)
{
    return outcome.ok() ? QString() : outcome.text;
}

} // namespace

// Checks the fields in schema order and stops at the first problem, with the dialog left open.
// Nothing is written until every field has passed and no duplicate is found.
void FormDialog::doSave()
{
    if (!saveRefusal.isEmpty()) {
        niceMsg(NiceDialog::Warning, QStringLiteral("不能保存"), saveRefusal, this);
        return;
    }
    QJsonObject record;
    for (const FieldDef &field : def.fields) {
        const QString &key = field.key;
        // Links have no editor, so their value comes from linkValues and skips the checks below.
        if (field.isLink()) {
            record.insert(key, linkValues.value(key));
            continue;
        }
        const QString &caption = field.caption;
        QString text = editorValue(key);
        const bool number = field.isNumber();
        // Only a field the user changed is written from its editor; the others keep their stored text.
        const bool untouched = recordId > 0 && editors.contains(key) && text == shownValues.value(key);
        // Must come before the checks, so that they judge the stored text that will really be
        // written and not its display form.
        if (untouched)
            text = storedText(stored, field);
        if (field.req && text.isEmpty()) {
            // A picture field passes the focus to its inner line edit, because the surrounding
            // widget takes no typing.
            if (QWidget *editor = editors.value(key)) {
                QLineEdit *path = imageLineEdit(editor);
                (path ? static_cast<QWidget *>(path) : editor)->setFocus();
            }
            niceMsg(NiceDialog::Warning, QStringLiteral("填写不完整"),
                    QStringLiteral("【") + caption + QStringLiteral("】为必填项"), this);
            return;
        }
        // Typed text is checked with isNumberInput, while an untouched stored value only has to
        // pass isNumberText. An empty number is accepted here, since the required check has
        // already run.
        if (number && !text.isEmpty() && !(untouched ? isNumberText(text) : isNumberInput(text))) {
            niceMsg(NiceDialog::Warning, QStringLiteral("格式错误"),
                    QStringLiteral("【") + caption + QStringLiteral("】请输入数字"), this);
            return;
        }
        // A stored negative value left as it is stays; a new one is refused where the module takes none.
        if (number && !untouched && def.noNegative.contains(key) && toNum(text) < 0) {
            niceMsg(NiceDialog::Warning, QStringLiteral("格式错误"), negativeRefusal(field.json), this);
            return;
        }
        record.insert(key, text);
    }
    if (recordExists(module, record, recordId)) {
        niceMsg(NiceDialog::Warning, QStringLiteral("数据重复"),
                QStringLiteral("存在相同的关键信息（如编号/账号/手机号），请修改后再保存"), this);
        return;
    }
    // QJsonObject keeps its keys sorted, so this is the value of the alphabetically first key, not
    // of the first field on the form: with keys name and code it is the code. For a new record the
    // text carries #0.
    const QString firstValue = record.isEmpty() ? QString() : record.begin().value().toString();
    const QString detail = def.name + QStringLiteral(" #") + QString::number(recordId) + QLatin1Char(' ') + firstValue;
    // A bill's lines and its header are written together, or neither.
    const QString error =
        lines ? outcomeError(saveBillForm(recordId, lines->edits(), lines->seen(), module, record, detail))
              : saveRecordLogged(module, record, recordId,
                                 recordId > 0 ? QStringLiteral("编辑记录") : QStringLiteral("新增记录"), detail);
    // The dialog stays open with the input and the draft of lines intact, so the user can correct
    // and try again.
    if (!error.isEmpty()) {
        niceMsg(NiceDialog::Warning, QStringLiteral("保存失败"), error, this);
        return;
    }
    // The box exists only on a new record. The form is emptied before the message appears and the
    // dialog stays open.
    if (continueBox && continueBox->isChecked()) {
        resetForNext();
        niceMsg(NiceDialog::Info, QStringLiteral("已保存"), QStringLiteral("记录保存成功，可以继续录入下一条。"), this);
        return;
    }
    accept();
}

// Cancel, Escape and the window's close button all end up here, while a successful save leaves
// through accept and is not asked.
void FormDialog::reject()
{
    // Lines changed and not saved are dropped only when the cashier says so.
    if (lines && !lines->edits().isEmpty() &&
        !showMessage(MessageKind::Question, QStringLiteral("放弃修改"),
                     QStringLiteral("收银单明细的修改尚未保存，关闭后将不会保存。确定放弃？"), this))
        return;
    QDialog::reject();
}

// Runs only after a new record was saved with continueBox ticked. The tick itself stays, since
// that box is not among the editors.
void FormDialog::resetForNext()
{
    // Done first, or the next record would silently carry the ids picked for the one just saved.
    for (auto it = linkValues.begin(); it != linkValues.end(); ++it)
        it.value().clear();
    QMap<QString, FieldDef> fieldByKey;
    for (const FieldDef &field : def.fields)
        fieldByKey.insert(field.key, field);
    for (auto it = editors.begin(); it != editors.end(); ++it) {
        const FieldDef field = fieldByKey.value(it.key());
        if (auto *box = qobject_cast<QComboBox *>(it.value())) {
            // Back to the blank entry first, so a field without a default does not keep the last
            // choice.
            box->setCurrentIndex(0);
            // This def is the default text and hides the member def within the branch, so field
            // definitions have to come from fieldByKey here.
            const QString def = fieldDefault(field);
            if (!def.isEmpty())
                selectExactly(box, def);
        } else if (auto *text = qobject_cast<QPlainTextEdit *>(it.value())) {
            text->clear();
        } else if (auto *line = qobject_cast<QLineEdit *>(it.value())) {
            line->clear();
            const QString def = fieldDefault(field);
            // The previous code now belongs to the saved record, so a fresh one is asked for; it
            // takes precedence over a default.
            if (!field.autoPattern.isEmpty())
                line->setText(autoCode(module, field.json));
            else if (!def.isEmpty())
                line->setText(def);
        }
    }
}
