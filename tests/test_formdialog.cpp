// The record form: layout, editors and their initial values, checks, continue mode and the log entry.
#include "tests/modulefixture.h"

#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "ui/modules/formdialog.h"
#include "ui/widgets/prompts.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTimeEdit>

using namespace fixture;

namespace {

// Builds a module with one field for each kind of editor the tests look at. The order of the
// fields matters: the layout test expects fixed grid rows, so inserting or moving a field shifts
// every row after it. A field with key "day" is stored in column f_day of table m_kinds, and its
// editor is found as "edit_day".
QJsonObject kindsModule()
{
    // The raw string keeps the JSON quotes unescaped. Several entries exist for one check: "sel"
    // mixes a plain string option with an object option, "price" has a default while "count" has
    // none, "locked" is an ordinary text field made read-only by "ro", and "free" is a select that
    // also accepts typed text.
    static const char text[] = R"json({"id": "kinds", "name": "全类型", "formNote": "备注说明文字",
     "fields": [
      {"k": "code", "n": "编号", "req": 1, "uniq": 1, "auto": "YG{YYYYMMDD}{N4}"},
      {"k": "name", "n": "姓名", "req": 1, "placeholder": "请输入姓名"},
      {"k": "note", "n": "说明", "t": "textarea"},
      {"k": "sel", "n": "选项", "t": "select", "opts": ["甲", {"v": "乙"}]},
      {"k": "flag", "n": "标记", "t": "bool"},
      {"k": "day", "n": "日期", "t": "date"},
      {"k": "at", "n": "时间点", "t": "datetime"},
      {"k": "clock", "n": "钟点", "t": "time"},
      {"k": "pic", "n": "照片", "t": "image"},
      {"k": "pwd", "n": "口令", "t": "password"},
      {"k": "fixed", "n": "固定", "t": "readonly"},
      {"k": "price", "n": "单价", "t": "money", "def": "8"},
      {"k": "count", "n": "数量", "t": "num"},
      {"k": "locked", "n": "锁定", "ro": 1, "hint": "不可修改"},
      {"k": "free", "n": "自由选择", "t": "select", "opts": ["x"], "editable": 1}
     ]})json";
    return QJsonDocument::fromJson(text).object();
}

// Finds an editor by its object name, "edit_" plus the field key, and by its widget type. The
// result is null when either does not match, and most callers dereference it at once, so T has to
// fit the field's type. A base class also matches, so QDateTimeEdit finds a QDateEdit or a
// QTimeEdit too.
template <typename T> T *editor(FormDialog &form, const QString &key)
{
    return form.findChild<T *>(QStringLiteral("edit_") + key);
}

// Shorthand for fields edited in a plain line edit. It does not work for "pic", whose named widget
// is a container with the line edit inside it.
QLineEdit *line(FormDialog &form, const QString &key)
{
    return editor<QLineEdit>(form, key);
}

// Row, column and column span of a field editor in the form grid.
QList<int> placement(FormDialog &form, const QString &key)
{
    // The lookup asks for a plain QWidget, so it works for every kind of field, including the
    // image field, where the container and not the inner line edit is the grid item.
    QWidget *w = form.findChild<QWidget *>(QStringLiteral("edit_") + key);
    // The grid is reached through the editor's parent, so the editor must sit directly in the
    // grid's own widget. Wrapping it in another widget would make the cast or the index lookup
    // miss.
    auto *gridLayout = qobject_cast<QGridLayout *>(w->parentWidget()->layout());
    int row = 0, col = 0, rowSpan = 0, colSpan = 0;
    gridLayout->getItemPosition(gridLayout->indexOf(w), &row, &col, &rowSpan, &colSpan);
    return {row, col, colSpan};
}

// Runs a single-value query and converts its text to a number, so amounts are compared by value
// and not by how they are written: "88" and "88.0" are equal.
double number(const QString &sql)
{
    return toNum(scalar(sql));
}

// Counts the rows of a table. The name is pasted into the SQL text because a table name cannot be
// a bound parameter, so pass only literals from the tests.
int rows(const QString &table)
{
    return countSql(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
}

} // namespace

// Each test function, and each data row of a data-driven one, runs between its own init() and
// cleanup(). The database therefore starts afresh each time, which lets tests expect exact row
// counts and a first generated code that ends in 0001.
class TestFormDialog : public QObject
{
    Q_OBJECT

private:
    // Created in init() and deleted in cleanup(). It has to outlive the open database, whose files
    // are placed in it.
    QTemporaryDir *dir = nullptr;

private slots:
    void init()
    {
        dir = new QTemporaryDir();
        QJsonObject schema = QJsonDocument::fromJson(schemaJson()).object();
        QJsonArray all = schema.value(QStringLiteral("modules")).toArray();
        // Adds the test module to the modules of the shared fixture schema. QJsonArray is a value,
        // so the append changes only this copy, and the array has to be inserted into the schema
        // again to take effect.
        all.append(kindsModule());
        schema.insert(QStringLiteral("modules"), all);
        // The schema is set before the database is opened. Tests insert into m_kinds without
        // creating it, so that table must exist by the time init() returns.
        testutil::useSchema(QJsonDocument(schema).toJson());
        testutil::openDatabase(*dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
    }
    void cleanup()
    {
        // The database is closed first because deleting the QTemporaryDir removes its files from
        // disk, which can fail on some platforms while a file is still open.
        testutil::closeDatabase();
        delete dir;
    }

    void layoutTwoPerRowWithFullWidthFields_data()
    {
        QTest::addColumn<QString>("key");
        // The expected place is {row, column, column span}. Editors sit in columns 1 and 3, so an
        // ordinary field spans one column and a full-width field starts in column 1 and spans
        // three.
        QTest::addColumn<QList<int>>("where");
        QTest::newRow("code") << QStringLiteral("code") << QList<int>{0, 1, 1};
        QTest::newRow("name") << QStringLiteral("name") << QList<int>{0, 3, 1};
        // The text area needs a row to itself. "code" and "name" have already filled row 0, so it
        // takes row 1 and leaves no gap, and "sel" begins row 2.
        QTest::newRow("textarea full row") << QStringLiteral("note") << QList<int>{1, 1, 3};
        QTest::newRow("sel") << QStringLiteral("sel") << QList<int>{2, 1, 1};
        QTest::newRow("flag") << QStringLiteral("flag") << QList<int>{2, 3, 1};
        // "day" and "at" fill row 3, so "clock" opens row 4. The next field is the full-width
        // image, which cannot share the row, so the right half of row 4 stays empty.
        QTest::newRow("clock left alone") << QStringLiteral("clock") << QList<int>{4, 1, 1};
        // The image moves on to row 5 instead of squeezing in beside "clock". From there the pairs
        // are "pwd" and "fixed" in row 6, "price" and "count" in row 7, "locked" and "free" in row
        // 8, which puts "free" at column 3.
        QTest::newRow("image starts next row") << QStringLiteral("pic") << QList<int>{5, 1, 3};
        QTest::newRow("pwd") << QStringLiteral("pwd") << QList<int>{6, 1, 1};
        QTest::newRow("free") << QStringLiteral("free") << QList<int>{8, 3, 1};
    }
    void layoutTwoPerRowWithFullWidthFields()
    {
        QFETCH(QString, key);
        QFETCH(QList<int>, where);
        // An id of 0 opens the form for a new record, and an existing row id opens it for editing.
        FormDialog form(kindsModule(), 0, nullptr);
        QCOMPARE(placement(form, key), where);
    }

    void headerLabelsAndFooter()
    {
        FormDialog form(kindsModule(), 0, nullptr);
        QCOMPARE(form.windowTitle(), QStringLiteral("新增 - 全类型"));
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("cardTitle"))->text(), QStringLiteral("新建记录  ·  全类型"));
        // The general hint and the module's formNote share the object name "hint", so they are
        // told apart only by their order among the form's children. Adding another label of that
        // name before them would break both checks.
        QCOMPARE(form.findChildren<QLabel *>(QStringLiteral("hint")).value(0)->text(),
                 QStringLiteral("带 * 为必填项，保存后可在列表中修改"));
        QCOMPARE(form.findChildren<QLabel *>(QStringLiteral("hint")).value(1)->text(), QStringLiteral("备注说明文字"));
        QStringList labels;
        for (QLabel *l : form.findChildren<QLabel *>())
            labels.append(l->text());
        // A required field is marked by "* " in front of its label, and an optional one such as
        // "说明" shows its bare name.
        QVERIFY(labels.contains(QStringLiteral("* 编号")));
        QVERIFY(labels.contains(QStringLiteral("说明")));
        // The lookup needs no name because the bool field is edited in a combo box, which leaves
        // the continue option as the form's check box. A field editor built on QCheckBox would
        // make this lookup, and the one for edit mode below, ambiguous.
        QVERIFY(form.findChild<QCheckBox *>());
        QCOMPARE(form.findChild<QCheckBox *>()->text(), QStringLiteral("保存后继续新增"));
        QVERIFY(button(&form, QStringLiteral("保  存")));
        QCOMPARE(button(&form, QStringLiteral("保  存"))->objectName(), QStringLiteral("primary"));
        QVERIFY(form.minimumSize() == QSize(760, 420));

        const int id =
            insertRow(QStringLiteral("m_kinds"), QStringLiteral("f_code,f_name"), QStringLiteral("'K1','甲'"));
        // The same module opened on a stored row switches the title to editing and drops the
        // continue option, which belongs to adding new records.
        FormDialog edit(kindsModule(), id, nullptr);
        QCOMPARE(edit.windowTitle(), QStringLiteral("编辑 - 全类型"));
        QVERIFY(!edit.findChild<QCheckBox *>());
    }

    void newRecordEditors()
    {
        FormDialog form(kindsModule(), 0, nullptr);
        QLineEdit *code = line(form, QStringLiteral("code"));
        // The pattern YG{YYYYMMDD}{N4} becomes "YG", today's date and a four-digit counter. With
        // no stored records the counter is 1, so on 17 May 2024 the code reads YG202405170001.
        QCOMPARE(code->text(), QStringLiteral("YG") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                                   QStringLiteral("0001"));
        QVERIFY(code->isReadOnly());
        QCOMPARE(code->styleSheet(), QStringLiteral("background:#F5F7FB;color:#6B7A90;"));
        QCOMPARE(line(form, QStringLiteral("name"))->placeholderText(), QStringLiteral("请输入姓名"));
        QCOMPARE(line(form, QStringLiteral("locked"))->placeholderText(), QStringLiteral("不可修改"));
        // Three fields are read-only for three different reasons: "code" because it is generated,
        // "locked" because of its "ro" flag, and "fixed" because of its type.
        QVERIFY(line(form, QStringLiteral("locked"))->isReadOnly());
        QVERIFY(line(form, QStringLiteral("fixed"))->isReadOnly());
        QVERIFY(!line(form, QStringLiteral("name"))->isReadOnly());
        QCOMPARE(line(form, QStringLiteral("pwd"))->echoMode(), QLineEdit::Password);
        QCOMPARE(line(form, QStringLiteral("price"))->text(), QStringLiteral("8"));
        // Number fields carry a validator that filters typing, and plain text fields have none.
        // The typing tests further down depend on this.
        QVERIFY(line(form, QStringLiteral("price"))->validator());
        QVERIFY(!line(form, QStringLiteral("name"))->validator());
        auto *sel = editor<QComboBox>(form, QStringLiteral("sel"));
        // Three items are a blank one in front of the two options, so a new record can start with
        // nothing chosen. Index 2 is the option given as an object, whose "v" supplies the text.
        QCOMPARE(sel->count(), 3);
        QCOMPARE(sel->itemText(0), QString());
        QCOMPARE(sel->itemText(2), QStringLiteral("乙"));
        QCOMPARE(sel->currentIndex(), 0);
        auto *flag = editor<QComboBox>(form, QStringLiteral("flag"));
        // A bool has three states in the form: blank, yes and no. The blank comes first, so "是" is
        // at index 1.
        QCOMPARE(flag->count(), 3);
        QCOMPARE(flag->itemText(1), QStringLiteral("是"));
        QVERIFY(editor<QComboBox>(form, QStringLiteral("free"))->isEditable());
        // A new record's date editor starts at today. The field declares no default, so this comes
        // from the form itself.
        QCOMPARE(editor<QDateEdit>(form, QStringLiteral("day"))->date(), QDate::currentDate());
        QVERIFY(editor<QDateEdit>(form, QStringLiteral("day"))->calendarPopup());
        QCOMPARE(editor<QDateEdit>(form, QStringLiteral("day"))->displayFormat(), QStringLiteral("yyyy-MM-dd"));
        QCOMPARE(editor<QDateTimeEdit>(form, QStringLiteral("at"))->displayFormat(),
                 QStringLiteral("yyyy-MM-dd HH:mm"));
        QCOMPARE(editor<QTimeEdit>(form, QStringLiteral("clock"))->displayFormat(), QStringLiteral("HH:mm"));
        auto *note = editor<QPlainTextEdit>(form, QStringLiteral("note"));
        // The two limits let the text area grow with the window but only between 76 and 140
        // pixels.
        QCOMPARE(note->minimumHeight(), 76);
        QCOMPARE(note->maximumHeight(), 140);
        QWidget *pic = form.findChild<QWidget *>(QStringLiteral("edit_pic"));
        // The inner line edit and button carry no field name of their own here, so they are looked
        // up by type inside the container. That works as long as the container holds one of each
        // that comes first.
        QCOMPARE(pic->findChild<QLineEdit *>()->placeholderText(), QStringLiteral("图片路径或说明"));
        QCOMPARE(pic->findChild<QPushButton *>()->text(), QStringLiteral("浏览..."));
    }

    void editRecordShowsStoredValues()
    {
        // Every value here is already in the form the dialog itself writes, so this test is about
        // showing stored values. Values in other forms are covered by the tests that follow.
        const int id = insertRow(
            QStringLiteral("m_kinds"),
            QStringLiteral("f_code,f_name,f_note,f_sel,f_flag,f_day,f_at,f_clock,f_pic,f_price,f_count,f_free"),
            QStringLiteral(
                "'YG1','张三','第一行\n第二行','乙',1,'2024-05-17','2024-05-17 09:30:05','14:45','/tmp/a.png',"
                "12,2.5,'自填'"));
        FormDialog form(kindsModule(), id, nullptr);
        QCOMPARE(line(form, QStringLiteral("code"))->text(), QStringLiteral("YG1"));
        QVERIFY(line(form, QStringLiteral("code"))->isReadOnly());
        QCOMPARE(editor<QPlainTextEdit>(form, QStringLiteral("note"))->toPlainText(), QStringLiteral("第一行\n第二行"));
        QCOMPARE(editor<QComboBox>(form, QStringLiteral("sel"))->currentText(), QStringLiteral("乙"));
        QCOMPARE(editor<QComboBox>(form, QStringLiteral("flag"))->currentText(), QStringLiteral("是"));
        QCOMPARE(editor<QDateEdit>(form, QStringLiteral("day"))->date(), QDate(2024, 5, 17));
        // The editor displays only hours and minutes, yet its value must still hold the 5 seconds.
        // Otherwise they would be lost on saving.
        QCOMPARE(editor<QDateTimeEdit>(form, QStringLiteral("at"))->dateTime(),
                 QDateTime(QDate(2024, 5, 17), QTime(9, 30, 5)));
        QCOMPARE(editor<QTimeEdit>(form, QStringLiteral("clock"))->time(), QTime(14, 45));
        QCOMPARE(form.findChild<QWidget *>(QStringLiteral("edit_pic"))->findChild<QLineEdit *>()->text(),
                 QStringLiteral("/tmp/a.png"));
        // Number fields are shown with two decimals, so 12 reads "12.00" and 2.5 reads "2.50". The
        // display is therefore not always the stored text, which is why saving must not rewrite
        // untouched fields from it.
        QCOMPARE(line(form, QStringLiteral("price"))->text(), QStringLiteral("12.00"));
        QCOMPARE(line(form, QStringLiteral("count"))->text(), QStringLiteral("2.50"));
        // Free text of an editable select survives the edit.
        QCOMPARE(editor<QComboBox>(form, QStringLiteral("free"))->currentText(), QStringLiteral("自填"));

        // A stored value that is no longer an option is shown as an extra item and saved back as it is.
        execSql(QStringLiteral("UPDATE m_kinds SET f_sel='丙' WHERE id=%1").arg(id));
        // A second form is built because the first one was filled before the update and still
        // shows the old option.
        FormDialog stale(kindsModule(), id, nullptr);
        auto *sel = editor<QComboBox>(stale, QStringLiteral("sel"));
        QCOMPARE(sel->currentText(), QStringLiteral("丙"));
        // The count of 4 is the blank, the two declared options and the stored "丙" added for this
        // record.
        QCOMPARE(sel->count(), 4);
        // No answer is queued, because the save is expected to raise no dialog. Whatever does
        // appear is recorded in "seen", and the check after the save prints its text.
        testutil::ModalAnswerer answerer;
        stale.doSave();
        QVERIFY2(answerer.seen.isEmpty(), qPrintable(answerer.seen.value(0).text));
        // Accepted shows that the form closed through a successful save. QDialog::result() returns
        // an int, hence the cast, which gives QCOMPARE two operands of the same type.
        QCOMPARE(stale.result(), int(QDialog::Accepted));
        QCOMPARE(scalar(QStringLiteral("SELECT f_sel FROM m_kinds WHERE id=%1").arg(id)), QStringLiteral("丙"));
        QCOMPARE(scalar(QStringLiteral("SELECT f_at FROM m_kinds WHERE id=%1").arg(id)),
                 QStringLiteral("2024-05-17 09:30:05"));
        // The log entry consists of the module name, the record id and the value of the
        // alphabetically first field key, here "at". It also shows that the seconds survived a
        // save made through an editor that does not display them.
        QCOMPARE(logCount(QStringLiteral("编辑记录"), QStringLiteral("全类型 #%1 2024-05-17 09:30:05").arg(id)), 1);
    }

    // Saving a record without touching a field writes back exactly what was stored, whatever the editor
    // could show of it.
    void untouchedFieldsKeepTheirStoredText_data()
    {
        QTest::addColumn<QString>("column");
        // "stored" is an SQL literal with its own quotes, not plain text. This lets one column
        // hold text such as '' or '2024/05/01' and also real numbers such as 0.125.
        QTest::addColumn<QString>("stored");
        QTest::newRow("select value not an option") << QStringLiteral("f_sel") << QStringLiteral("'丙'");
        QTest::newRow("date with slashes") << QStringLiteral("f_day") << QStringLiteral("'2024/05/01'");
        QTest::newRow("compact date") << QStringLiteral("f_day") << QStringLiteral("'20240501'");
        QTest::newRow("empty date") << QStringLiteral("f_day") << QStringLiteral("''");
        // Text that cannot be read as a date leaves the editor with no matching date to show.
        // Saving must still keep the text and not replace it with whatever the editor holds.
        QTest::newRow("unreadable date") << QStringLiteral("f_day") << QStringLiteral("'五月一日'");
        QTest::newRow("short time") << QStringLiteral("f_clock") << QStringLiteral("'9:30'");
        QTest::newRow("date-time with slashes") << QStringLiteral("f_at") << QStringLiteral("'2024/5/1 9:30'");
        QTest::newRow("date-time with seconds") << QStringLiteral("f_at") << QStringLiteral("'2024-05-17 09:30:59'");
        // Saving trims text the user enters, so blanks at both ends would be lost if an untouched
        // field were read back from its editor.
        QTest::newRow("text with blanks") << QStringLiteral("f_note") << QStringLiteral("'  两边有空格  '");
        QTest::newRow("line text with blanks") << QStringLiteral("f_pwd") << QStringLiteral("' 口令 '");
        // Two decimals are shown, so writing the editor's text back would turn 0.125 into a
        // rounded amount. The next row checks the same for a large number with four decimals.
        QTest::newRow("money with three decimals") << QStringLiteral("f_price") << QStringLiteral("0.125");
        QTest::newRow("large number") << QStringLiteral("f_count") << QStringLiteral("123456789.0625");
        QTest::newRow("editable select text") << QStringLiteral("f_free") << QStringLiteral("' 自填 '");
    }
    void untouchedFieldsKeepTheirStoredText()
    {
        QFETCH(QString, column);
        QFETCH(QString, stored);
        // The code and name are filled in as well because both are required. Without them the save
        // would stop at the check for required fields and never reach the column under test.
        const int id = insertRow(QStringLiteral("m_kinds"), QStringLiteral("f_code,f_name,") + column,
                                 QStringLiteral("'YG1','张三',") + stored);
        // quote() returns the value as an SQL literal, so the comparison also catches a change of
        // type: the number 0.125 and the text '0.125' differ, and so do NULL and ''.
        const QString before = scalar(QStringLiteral("SELECT quote(%1) FROM m_kinds WHERE id=%2").arg(column).arg(id));
        FormDialog form(kindsModule(), id, nullptr);
        testutil::ModalAnswerer answerer;
        form.doSave();
        QVERIFY2(answerer.seen.isEmpty(), qPrintable(answerer.seen.value(0).text));
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(scalar(QStringLiteral("SELECT quote(%1) FROM m_kinds WHERE id=%2").arg(column).arg(id)), before);
    }

    // A bool stored as text keeps its meaning.
    void untouchedBoolTextStaysTrue()
    {
        const int id = insertRow(QStringLiteral("m_kinds"), QStringLiteral("f_code,f_name,f_flag"),
                                 QStringLiteral("'YG1','张三','true'"));
        FormDialog form(kindsModule(), id, nullptr);
        // The stored word is not one of the bool's own choices, so the editor shows it as it is,
        // much like a select value that is no longer an option.
        QCOMPARE(editor<QComboBox>(form, QStringLiteral("flag"))->currentText(), QStringLiteral("true"));
        testutil::ModalAnswerer answerer;
        form.doSave();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        // This is the exception to keeping untouched text: a bool is normalised on saving, so
        // 'true' becomes 1. What must not happen is that an unfamiliar spelling is saved as false
        // or blank.
        QCOMPARE(scalar(QStringLiteral("SELECT f_flag FROM m_kinds WHERE id=%1").arg(id)), QStringLiteral("1"));
    }

    void otherDateAndTimeFormsAreRead_data()
    {
        QTest::addColumn<QString>("column");
        // Unlike in the table above, "stored" is plain text here, and the test quotes it with q()
        // when it builds the insert.
        QTest::addColumn<QString>("stored");
        // One QDateTime column serves all three kinds of field. For a date only the date part is
        // compared and for a time only the time part, so the other half in those rows is a filler.
        QTest::addColumn<QDateTime>("shown");
        const QDate may1(2024, 5, 1);
        QTest::newRow("yyyy/M/d") << QStringLiteral("f_day") << QStringLiteral("2024/5/1") << QDateTime(may1, QTime());
        QTest::newRow("yyyy/MM/dd") << QStringLiteral("f_day") << QStringLiteral("2024/05/01")
                                    << QDateTime(may1, QTime());
        QTest::newRow("yyyyMMdd") << QStringLiteral("f_day") << QStringLiteral("20240501") << QDateTime(may1, QTime());
        QTest::newRow("yyyy.M.d") << QStringLiteral("f_day") << QStringLiteral("2024.5.1") << QDateTime(may1, QTime());
        QTest::newRow("yyyy-M-d") << QStringLiteral("f_day") << QStringLiteral("2024-5-1") << QDateTime(may1, QTime());
        QTest::newRow("date-time slashes")
            << QStringLiteral("f_at") << QStringLiteral("2024/5/1 9:30") << QDateTime(may1, QTime(9, 30));
        // The ISO form with a "T" between date and time carries seconds, and they must arrive in
        // the editor although it does not display them.
        QTest::newRow("date-time T") << QStringLiteral("f_at") << QStringLiteral("2024-05-01T09:30:15")
                                     << QDateTime(may1, QTime(9, 30, 15));
        QTest::newRow("compact date-time")
            << QStringLiteral("f_at") << QStringLiteral("20240501 18:05") << QDateTime(may1, QTime(18, 5));
        QTest::newRow("H:mm") << QStringLiteral("f_clock") << QStringLiteral("9:30")
                              << QDateTime(QDate(), QTime(9, 30));
        QTest::newRow("HH:mm:ss") << QStringLiteral("f_clock") << QStringLiteral("21:05:40")
                                  << QDateTime(QDate(), QTime(21, 5, 40));
    }
    void otherDateAndTimeFormsAreRead()
    {
        QFETCH(QString, column);
        QFETCH(QString, stored);
        QFETCH(QDateTime, shown);
        const int id = insertRow(QStringLiteral("m_kinds"), QStringLiteral("f_code,f_name,") + column,
                                 QStringLiteral("'YG1','张三',") + q(stored));
        FormDialog form(kindsModule(), id, nullptr);
        // The branch picks the editor class that fits the column. Only the date-and-time field is
        // compared as a whole, because the other rows leave half of the expected value unset.
        if (column == QStringLiteral("f_day"))
            QCOMPARE(editor<QDateEdit>(form, QStringLiteral("day"))->date(), shown.date());
        else if (column == QStringLiteral("f_at"))
            QCOMPARE(editor<QDateTimeEdit>(form, QStringLiteral("at"))->dateTime(), shown);
        else
            QCOMPARE(editor<QTimeEdit>(form, QStringLiteral("clock"))->time(), shown.time());
    }

    // Only what the user changed is written from its editor, in the stored form.
    void changedFieldsAreWrittenFromTheirEditors()
    {
        // All three optional values are stored in a form the dialog would not write itself. Two of
        // them are changed below and the third is left alone, so a single save shows both
        // behaviours side by side.
        const int id = insertRow(QStringLiteral("m_kinds"), QStringLiteral("f_code,f_name,f_day,f_sel,f_clock"),
                                 QStringLiteral("'YG1','张三','2024/05/01','丙','9:30'"));
        FormDialog form(kindsModule(), id, nullptr);
        editor<QDateEdit>(form, QStringLiteral("day"))->setDate(QDate(2024, 6, 2));
        editor<QComboBox>(form, QStringLiteral("sel"))->setCurrentText(QStringLiteral("甲"));
        testutil::ModalAnswerer answerer;
        form.doSave();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        const QJsonObject row = loadRecord(kindsModule(), id);
        // The changed date is written as yyyy-MM-dd, even though the old value used slashes.
        QCOMPARE(row.value(QStringLiteral("f_day")).toString(), QStringLiteral("2024-06-02"));
        QCOMPARE(row.value(QStringLiteral("f_sel")).toString(), QStringLiteral("甲"));
        // The time was not touched, so it stays "9:30" and is not padded to "09:30".
        QCOMPARE(row.value(QStringLiteral("f_clock")).toString(), QStringLiteral("9:30"));
    }

    // What typing lets into a number editor is what saving takes, and any text can be deleted.
    void numberEditorTypingMatchesSaving_data()
    {
        QTest::addColumn<QString>("typed");
        // "shown" is what remains after typing key by key. A refused character is dropped and
        // typing goes on, so "1e3" leaves "13" and "1,200" leaves "1200".
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("saves");
        QTest::newRow("whole") << QStringLiteral("1200") << QStringLiteral("1200") << true;
        QTest::newRow("group separator refused") << QStringLiteral("1,200") << QStringLiteral("1200") << true;
        // The third decimal is refused as it is typed, so 12.345 ends as 12.34. It is cut off and
        // not rounded.
        QTest::newRow("two decimals") << QStringLiteral("12.345") << QStringLiteral("12.34") << true;
        QTest::newRow("negative") << QStringLiteral("-5.5") << QStringLiteral("-5.5") << true;
        QTest::newRow("leading point") << QStringLiteral("-.5") << QStringLiteral("-.5") << true;
        QTest::newRow("exponent refused") << QStringLiteral("1e3") << QStringLiteral("13") << true;
        QTest::newRow("letters refused") << QStringLiteral("12x") << QStringLiteral("12") << true;
        // The typed number is a 1 with thirteen zeros. The last zero would pass the limit and is
        // refused, which leaves a 1 with twelve zeros.
        QTest::newRow("upper limit") << QStringLiteral("10000000000000") << QStringLiteral("1000000000000") << true;
        // A lone minus sign has to be allowed while typing, since "-5.5" starts with it. It is not
        // a number yet, so the check on saving has to refuse it.
        QTest::newRow("sign alone") << QStringLiteral("-") << QStringLiteral("-") << false;
        QTest::newRow("blank refused") << QStringLiteral(" 7") << QStringLiteral("7") << true;
    }
    void numberEditorTypingMatchesSaving()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, saves);
        FormDialog form(kindsModule(), 0, nullptr);
        // The window has to be on screen before the editor can take the focus and receive keys as
        // it would from a user.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The name is the one required field that a new record leaves empty, so it is filled in to
        // let the save get as far as the price.
        line(form, QStringLiteral("name"))->setText(QStringLiteral("张三"));
        QLineEdit *price = line(form, QStringLiteral("price"));
        price->setFocus();
        // The price starts with its default "8". It is cleared first, because otherwise "1200"
        // would be typed after it and give "81200".
        price->selectAll();
        QTest::keyClick(price, Qt::Key_Delete);
        QTest::keyClicks(price, typed);
        QCOMPARE(price->text(), shown);
        testutil::ModalAnswerer answerer;
        // Queues an answer for the message raised when the price is refused. Without it the modal
        // message would have nothing to close it. Rows that save simply leave it unused.
        answerer.accept();
        form.doSave();
        QCOMPARE(form.result() == QDialog::Accepted, saves);
        // The stored amount is compared as a number, so "-.5" in the editor matches -0.5 in the
        // table.
        if (saves)
            QCOMPARE(toNum(scalar(QStringLiteral("SELECT f_price FROM m_kinds"))), shown.toDouble());
        else
            QCOMPARE(answerer.seen.value(0).text, QStringLiteral("【单价】请输入数字"));
    }

    void storedNonNumberCanBeCorrectedByDeleting()
    {
        // SQLite keeps text that does not look like a number even in a numeric column, so an
        // imported value such as this one can turn up in a number field.
        const int id = insertRow(QStringLiteral("m_kinds"), QStringLiteral("f_code,f_name,f_count"),
                                 QStringLiteral("'YG1','张三','约12元'"));
        FormDialog form(kindsModule(), id, nullptr);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QLineEdit *count = line(form, QStringLiteral("count"));
        // Text set by the program does not pass through the validator, so the form can show a
        // stored value that could never be typed.
        QCOMPARE(count->text(), QStringLiteral("约12元"));
        count->setFocus();
        // The argument false moves the cursor without selecting. With a selection the next key
        // would replace the text and not add to it.
        count->end(false);
        // Adding to the faulty text is refused, so it stays the same. Deleting must work, though,
        // or the user could not get from the stored text to a valid number.
        QTest::keyClicks(count, QStringLiteral("x"));
        QCOMPARE(count->text(), QStringLiteral("约12元"));
        QTest::keyClick(count, Qt::Key_Backspace);
        // The text is still not a number after this step, but it is accepted because it came from
        // deleting. Removing the first character then leaves "12", and from there typing follows
        // the normal rules again.
        QCOMPARE(count->text(), QStringLiteral("约12"));
        count->home(false);
        QTest::keyClick(count, Qt::Key_Delete);
        QCOMPARE(count->text(), QStringLiteral("12"));
        count->end(false);
        QTest::keyClicks(count, QStringLiteral(".5"));
        QCOMPARE(count->text(), QStringLiteral("12.5"));
        testutil::ModalAnswerer answerer;
        form.doSave();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(toNum(scalar(QStringLiteral("SELECT f_count FROM m_kinds WHERE id=%1").arg(id))), 12.5);
    }

    void newRecordSavesGeneratedCodeAndTodaysDates()
    {
        FormDialog form(kindsModule(), 0, nullptr);
        // The generated code is read before saving so that the stored one can be compared with
        // what the user saw.
        const QString code = line(form, QStringLiteral("code"))->text();
        line(form, QStringLiteral("name"))->setText(QStringLiteral("  李四  "));
        testutil::ModalAnswerer answerer;
        form.doSave();
        QVERIFY2(answerer.seen.isEmpty(), qPrintable(answerer.seen.value(0).text));
        QCOMPARE(form.result(), int(QDialog::Accepted));
        const QList<QJsonObject> saved = queryRows(QStringLiteral("SELECT * FROM m_kinds"));
        QCOMPARE(saved.size(), 1);
        const QJsonObject row = saved.first();
        QCOMPARE(row.value(QStringLiteral("f_code")).toString(), code);
        // Blanks around a name the user entered are trimmed on saving, here from "  李四  ".
        QCOMPARE(row.value(QStringLiteral("f_name")).toString(), QStringLiteral("李四"));
        QCOMPARE(row.value(QStringLiteral("f_day")).toString(), dayStr());
        const QString at = row.value(QStringLiteral("f_at")).toString();
        // The editor shows no seconds, but the stored form must have them. The pattern checks that
        // form and the next check compares the value itself.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")).match(at).hasMatch(),
                 qPrintable(at));
        // The value was taken from the clock when the form was opened, so the check allows up to a
        // minute between that and now.
        QVERIFY(qAbs(QDateTime::fromString(at, QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                         .secsTo(QDateTime::currentDateTime())) < 60);
        // Five characters are the HH:mm form, for example "09:30", without seconds.
        QCOMPARE(row.value(QStringLiteral("f_clock")).toString().size(), 5);
        QCOMPARE(row.value(QStringLiteral("f_price")).toDouble(), 8.0);
        // The alphabetically first key is "at".
        QCOMPARE(logCount(QStringLiteral("新增记录"), QStringLiteral("全类型 #0 ") + at), 1);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("price");
        // An empty code means that the generated one is kept. Only the duplicate row replaces it.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("required") << QString() << QStringLiteral("1") << QString() << QStringLiteral("填写不完整")
                                  << QStringLiteral("【姓名】为必填项");
        QTest::newRow("blank required") << QStringLiteral("   ") << QStringLiteral("1") << QString()
                                        << QStringLiteral("填写不完整") << QStringLiteral("【姓名】为必填项");
        // This row and the ones below put text into the price that typing would refuse. setText()
        // does not ask the validator, so they show that doSave() checks numbers on its own.
        QTest::newRow("not a number") << QStringLiteral("王五") << QStringLiteral("12元") << QString()
                                      << QStringLiteral("格式错误") << QStringLiteral("【单价】请输入数字");
        QTest::newRow("two points") << QStringLiteral("王五") << QStringLiteral("1.2.3") << QString()
                                    << QStringLiteral("格式错误") << QStringLiteral("【单价】请输入数字");
        QTest::newRow("grouped digits") << QStringLiteral("王五") << QStringLiteral("1,200") << QString()
                                        << QStringLiteral("格式错误") << QStringLiteral("【单价】请输入数字");
        QTest::newRow("exponent") << QStringLiteral("王五") << QStringLiteral("1e3") << QString()
                                  << QStringLiteral("格式错误") << QStringLiteral("【单价】请输入数字");
        // With three decimals the value is refused as a whole and not rounded, matching the two
        // decimals that typing allows.
        QTest::newRow("three decimals") << QStringLiteral("王五") << QStringLiteral("1.005") << QString()
                                        << QStringLiteral("格式错误") << QStringLiteral("【单价】请输入数字");
        // The name and price are valid here, so the save passes the other checks and stops only at
        // the code that is already taken.
        QTest::newRow("duplicate code") << QStringLiteral("王五") << QStringLiteral("1000") << QStringLiteral("TAKEN")
                                        << QStringLiteral("数据重复")
                                        << QStringLiteral("存在相同的关键信息（如编号/账号/手机号），请修改后再保存");
    }
    void refusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, price);
        QFETCH(QString, code);
        QFETCH(QString, title);
        QFETCH(QString, text);
        // The row is inserted for every case, not just for the duplicate, which is why one row is
        // the expected count after each refusal.
        insertRow(QStringLiteral("m_kinds"), QStringLiteral("f_code,f_name"), QStringLiteral("'TAKEN','旧'"));
        // The log may already hold entries from the setup, so the test compares with this count
        // and not with zero.
        const int logsBefore = rows(QStringLiteral("sys_logs"));
        FormDialog form(kindsModule(), 0, nullptr);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        line(form, QStringLiteral("name"))->setText(name);
        line(form, QStringLiteral("price"))->setText(price);
        // The code editor is read-only, but that stops only the user. setText() still changes it,
        // which is how the test produces a duplicate.
        if (!code.isEmpty())
            line(form, QStringLiteral("code"))->setText(code);
        testutil::ModalAnswerer answerer;
        answerer.accept();
        form.doSave();
        // Exactly one message must appear: the checks stop at the first problem and do not report
        // several in a row.
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().title, title);
        QCOMPARE(answerer.seen.first().text, text);
        QVERIFY(form.isVisible());
        // The result is 0 both for a form that is still open and for a cancelled one, so it is
        // checked together with the visibility above.
        QCOMPARE(form.result(), 0);
        QCOMPARE(rows(QStringLiteral("m_kinds")), 1);
        QCOMPARE(rows(QStringLiteral("sys_logs")), logsBefore);
        // For a missing required value the form also puts the focus on the field to be filled in,
        // so the user can type straight away.
        if (title == QStringLiteral("填写不完整"))
            QCOMPARE(form.focusWidget(), line(form, QStringLiteral("name")));
    }

    // A read-only field of any kind takes no input in the form, and a new record still gets its default.
    // A value filled in by a linked record or a computation reaches date, date-and-time and time editors,
    // read the way the form reads a stored value.
    void filledValuesReachDateAndTimeEditors_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("shown");
        // Qt Test turns the plain string literals in these rows into QString, which matches the
        // column type.
        QTest::newRow("date") << "day"
                              << "2024-05-01" << QDateTime(QDate(2024, 5, 1), QTime(0, 0));
        QTest::newRow("date with slashes") << "day"
                                           << "2024/5/1" << QDateTime(QDate(2024, 5, 1), QTime(0, 0));
        QTest::newRow("date and time") << "at"
                                       << "2024-05-01 08:30:15" << QDateTime(QDate(2024, 5, 1), QTime(8, 30, 15));
        // The date is only a filler. For the clock field the test compares just the time.
        QTest::newRow("time") << "clock"
                              << "08:30" << QDateTime(QDate(2000, 1, 1), QTime(8, 30));
    }
    void filledValuesReachDateAndTimeEditors()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QDateTime, shown);
        FormDialog form(kindsModule(), 0, nullptr);
        // Sets the value by field key and text, without a stored record, so the parsing is tested
        // apart from loading.
        form.setEditorText(key, text);
        // QDateEdit and QTimeEdit both derive from QDateTimeEdit, so one lookup serves all three
        // keys. The branches below then compare only the part that the field really holds.
        auto *edit = editor<QDateTimeEdit>(form, key);
        QVERIFY(edit);
        if (key == QStringLiteral("clock"))
            QCOMPARE(edit->time(), shown.time());
        else if (key == QStringLiteral("day"))
            QCOMPARE(edit->date(), shown.date());
        else
            QCOMPARE(edit->dateTime(), shown);
    }

    void readOnlyFieldsOfEveryKindTakeNoInput_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("def");
        // "def" is the default as the module declares it and "stored" is what the save must write.
        // They differ for a bool, where "是" becomes 1, and for a date and time, which gains ":00"
        // seconds.
        QTest::addColumn<QString>("stored");
        QTest::newRow("select") << "select"
                                << "乙"
                                << "乙";
        QTest::newRow("bool") << "bool"
                              << "是"
                              << "1";
        QTest::newRow("date") << "date"
                              << "2026-03-01"
                              << "2026-03-01";
        QTest::newRow("datetime") << "datetime"
                                  << "2026-03-01 08:30"
                                  << "2026-03-01 08:30:00";
        QTest::newRow("time") << "time"
                              << "08:30"
                              << "08:30";
        QTest::newRow("textarea") << "textarea"
                                  << "说明"
                                  << "说明";
        QTest::newRow("text") << "text"
                              << "固定值"
                              << "固定值";
    }
    void readOnlyFieldsOfEveryKindTakeNoInput()
    {
        QFETCH(QString, type);
        QFETCH(QString, def);
        QFETCH(QString, stored);
        QJsonObject module = kindsModule();
        // A different id sends the save to its own table, m_kinds_ro, which needs only the two
        // fields declared below.
        module.insert(QStringLiteral("id"), QStringLiteral("kinds_ro"));
        // Replaces the whole field list. The options are passed for every type to keep the rows
        // uniform, and the select row needs them so that its default "乙" is one of the choices.
        module.insert(
            QStringLiteral("fields"),
            QJsonArray{QJsonObject{{QStringLiteral("k"), QStringLiteral("name")},
                                   {QStringLiteral("n"), QStringLiteral("姓名")}},
                       QJsonObject{{QStringLiteral("k"), QStringLiteral("fixed")},
                                   {QStringLiteral("n"), QStringLiteral("固定")},
                                   {QStringLiteral("t"), type},
                                   {QStringLiteral("opts"), QJsonArray{QStringLiteral("甲"), QStringLiteral("乙")}},
                                   {QStringLiteral("def"), def},
                                   {QStringLiteral("ro"), 1}}});
        // This module is not part of the schema set in init(), so the test creates its table
        // itself. The field columns have to be named "f_" plus the field key.
        execSql(QStringLiteral("CREATE TABLE IF NOT EXISTS m_kinds_ro(id INTEGER PRIMARY KEY AUTOINCREMENT, f_name "
                               "TEXT, f_fixed TEXT, sys_ctime TEXT, sys_utime TEXT, sys_operator TEXT)"));
        FormDialog form(module, 0, nullptr);
        QWidget *fixed = form.findChild<QWidget *>(QStringLiteral("edit_fixed"));
        QVERIFY(fixed);
        // A line edit is locked by making it read-only, which still lets the user select and copy
        // the text. The other editors are expected to be disabled as a whole.
        if (auto *lineEdit = qobject_cast<QLineEdit *>(fixed))
            QVERIFY(lineEdit->isReadOnly());
        else
            QVERIFY(!fixed->isEnabled());
        line(form, QStringLiteral("name"))->setText(QStringLiteral("甲某"));
        testutil::ModalAnswerer answerer;
        form.doSave();
        // The default has to reach the table even though the user could not touch the editor.
        // Skipping locked fields on saving would lose it for new records.
        QCOMPARE(scalar(QStringLiteral("SELECT f_fixed FROM m_kinds_ro")), stored);
    }

    // A record that has taken money shows what made its amount locked, and the rest stays open.
    void moneyLockedFieldsShowLockedInTheForm_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("locked");
        QTest::newRow("paid") << "paid" << true;
        QTest::newRow("unpaid") << "open" << false;
    }
    void moneyLockedFieldsShowLockedInTheForm()
    {
        // The lock's query counts matching rows for the record bound as :id. A record in state
        // "paid" gives 1 and locks the fields listed under money_lock, and any other state gives 0
        // and leaves them open.
        QFETCH(QString, state);
        QFETCH(bool, locked);
        const QJsonObject module = QJsonDocument::fromJson(R"json({"id": "paid", "name": "收款单",
            "money_lock": {"fields": ["amount"], "sql": "SELECT COUNT(*) FROM m_paid WHERE id=:id AND f_state='paid'",
                           "msg": "已收款，金额不能修改"},
            "fields": [{"k": "amount", "n": "金额", "t": "money"}, {"k": "state", "n": "状态"},
                       {"k": "note", "n": "备注", "t": "textarea"}]})json")
                                       .object();
        execSql(QStringLiteral("CREATE TABLE IF NOT EXISTS m_paid(id INTEGER PRIMARY KEY AUTOINCREMENT, f_amount REAL, "
                               "f_state TEXT, f_note TEXT, sys_ctime TEXT, sys_utime TEXT, sys_operator TEXT)"));
        execSql(QStringLiteral("INSERT INTO m_paid(f_amount,f_state,f_note) VALUES(88,%1,'')").arg(q(state)));
        // The insert returns no id here, so the highest one is read back. It belongs to the row
        // just added.
        const int id = countSql(QStringLiteral("SELECT MAX(id) FROM m_paid"));
        FormDialog form(module, id, nullptr);
        // Only "amount" is listed in the lock, so "state" has to stay editable in both cases.
        QCOMPARE(line(form, QStringLiteral("amount"))->isReadOnly(), locked);
        QVERIFY(!line(form, QStringLiteral("state"))->isReadOnly());
        // When the amount is locked, the first hint label starts with the lock's message, so the
        // user sees the reason. Otherwise that label must not mention it.
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("hint"))->text().startsWith(QStringLiteral("已收款")), locked);
        // The amount is changed only where the form allows it, while the note is changed in both
        // cases.
        if (!locked)
            line(form, QStringLiteral("amount"))->setText(QStringLiteral("99"));
        editor<QPlainTextEdit>(form, QStringLiteral("note"))->setPlainText(QStringLiteral("加钟"));
        testutil::ModalAnswerer answerer;
        form.doSave();
        QCOMPARE(scalar(QStringLiteral("SELECT f_note FROM m_paid WHERE id=%1").arg(id)), QStringLiteral("加钟"));
        // A locked record keeps 88 while its note is saved, so the lock does not block the rest of
        // the form. An open one takes the new 99.
        QCOMPARE(number(QStringLiteral("SELECT f_amount FROM m_paid WHERE id=%1").arg(id)), locked ? 88.0 : 99.0);
    }

    void returnInAnEditorSavesInsteadOfCancelling_data()
    {
        QTest::addColumn<QString>("name");
        // Serves both as the expected number of rows and as a yes or no for the result and the
        // visibility.
        QTest::addColumn<int>("saved");
        QTest::newRow("complete") << QStringLiteral("李四") << 1;
        QTest::newRow("required missing") << QString() << 0;
    }
    void returnInAnEditorSavesInsteadOfCancelling()
    {
        QFETCH(QString, name);
        QFETCH(int, saved);
        FormDialog form(kindsModule(), 0, nullptr);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QLineEdit *nameEdit = line(form, QStringLiteral("name"));
        nameEdit->setText(name);
        nameEdit->setFocus();
        testutil::ModalAnswerer answerer;
        answerer.accept();
        // The key goes to the editor and not to doSave(), so this checks which action the dialog
        // ties to Return while a field has the focus.
        QTest::keyClick(nameEdit, Qt::Key_Return);
        QCOMPARE(rows(QStringLiteral("m_kinds")), saved);
        QCOMPARE(form.result(), saved ? int(QDialog::Accepted) : 0);
        // A cancelled form would also have the result 0 and no saved row. Only its being visible
        // shows that Return tried to save and was refused.
        QCOMPARE(form.isVisible(), !saved);
        if (!saved)
            QCOMPARE(answerer.seen.value(0).text, QStringLiteral("【姓名】为必填项"));
    }

    void continueModeResetsEditors()
    {
        FormDialog form(kindsModule(), 0, nullptr);
        // With this box ticked a save keeps the form open and prepares it for the next record.
        form.findChild<QCheckBox *>()->setChecked(true);
        const QString firstCode = line(form, QStringLiteral("code"))->text();
        line(form, QStringLiteral("name"))->setText(QStringLiteral("一号"));
        line(form, QStringLiteral("price"))->setText(QStringLiteral("30"));
        line(form, QStringLiteral("count"))->setText(QStringLiteral("4"));
        editor<QComboBox>(form, QStringLiteral("sel"))->setCurrentIndex(1);
        editor<QPlainTextEdit>(form, QStringLiteral("note"))->setPlainText(QStringLiteral("说明"));
        editor<QDateEdit>(form, QStringLiteral("day"))->setDate(QDate(2023, 1, 2));
        form.findChild<QWidget *>(QStringLiteral("edit_pic"))
            ->findChild<QLineEdit *>()
            ->setText(QStringLiteral("p.png"));
        testutil::ModalAnswerer answerer;
        // Queues the answer for the message that confirms the save. In this mode a successful save
        // shows a message, whereas a normal one closes the form silently.
        answerer.accept();
        form.doSave();
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().title, QStringLiteral("已保存"));
        QCOMPARE(answerer.seen.first().text, QStringLiteral("记录保存成功，可以继续录入下一条。"));
        // The form has not been accepted, although the record is in the table.
        QCOMPARE(form.result(), 0);
        QCOMPARE(rows(QStringLiteral("m_kinds")), 1);
        // Single-line edits empty, or a new code, or their default; selects empty; dates and images kept.
        QVERIFY(line(form, QStringLiteral("code"))->text() != firstCode);
        // One record of today is now stored, so the new code moves from 0001 to 0002. Keeping the
        // old code would make the next save fail as a duplicate.
        QVERIFY(line(form, QStringLiteral("code"))->text().endsWith(QStringLiteral("0002")));
        QCOMPARE(line(form, QStringLiteral("name"))->text(), QString());
        // The price goes back to its default "8" and not to the 30 just saved, while "count" has
        // no default and becomes empty.
        QCOMPARE(line(form, QStringLiteral("price"))->text(), QStringLiteral("8"));
        QCOMPARE(line(form, QStringLiteral("count"))->text(), QString());
        QCOMPARE(editor<QComboBox>(form, QStringLiteral("sel"))->currentIndex(), 0);
        QCOMPARE(editor<QPlainTextEdit>(form, QStringLiteral("note"))->toPlainText(), QString());
        QCOMPARE(editor<QDateEdit>(form, QStringLiteral("day"))->date(), QDate(2023, 1, 2));
        QCOMPARE(form.findChild<QWidget *>(QStringLiteral("edit_pic"))->findChild<QLineEdit *>()->text(),
                 QStringLiteral("p.png"));
        line(form, QStringLiteral("name"))->setText(QStringLiteral("二号"));
        // The second save shows its own message, so another answer is queued. The distinct count
        // that follows proves that the refreshed code was the one stored.
        answerer.accept();
        form.doSave();
        QCOMPARE(rows(QStringLiteral("m_kinds")), 2);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(DISTINCT f_code) FROM m_kinds")), 2);
    }

    void imageBrowseUsesChosenPath()
    {
        FormDialog form(kindsModule(), 0, nullptr);
        QString caption;
        QString filter;
        QString answer = QStringLiteral("/pictures/me.png");
        // Stands in for the system's file dialog. The lambda captures by reference, so it records
        // the caption and filter it is given, and changing "answer" later changes what the next
        // click returns.
        setFileDialogHook([&](FileDialogKind, const QString &c, const QString &, const QString &f) {
            caption = c;
            filter = f;
            return answer;
        });
        QWidget *pic = form.findChild<QWidget *>(QStringLiteral("edit_pic"));
        pic->findChild<QPushButton *>()->click();
        QCOMPARE(caption, QStringLiteral("选择图片"));
        QCOMPARE(filter, QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp)"));
        QCOMPARE(pic->findChild<QLineEdit *>()->text(), answer);
        // An empty path is what a cancelled file dialog returns. The path chosen earlier must then
        // stay in the field.
        answer.clear();
        pic->findChild<QPushButton *>()->click();
        QCOMPARE(pic->findChild<QLineEdit *>()->text(), QStringLiteral("/pictures/me.png"));
        // The hook refers to local variables of this function, so it must not stay installed once
        // they are gone.
        setFileDialogHook(nullptr);
    }

    void pageAddButtonOpensFormAndRefreshes()
    {
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        testutil::ModalAnswerer answerer;
        // The answer is queued before the click, because the click opens a modal form and does not
        // return until that form closes. The function fills in the form from inside and presses
        // its save button.
        answerer.push([](QDialog *d) {
            d->findChild<QLineEdit *>(QStringLiteral("edit_member"))->setText(QStringLiteral("赵六"));
            d->findChild<QLineEdit *>(QStringLiteral("edit_amount"))->setText(QStringLiteral("12.5"));
            button(d, QStringLiteral("保  存"))->click();
        });
        button(&page, QStringLiteral("＋ 新增"))->click();
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().title, QStringLiteral("新增 - 服务收银单"));
        // Both the count and the table cell must be up to date without a manual reload, so the
        // page has to refresh itself after the form is accepted.
        QCOMPARE(badgeText(&page), QStringLiteral("共 1 条记录"));
        QCOMPARE(testutil::cellText(grid(&page), 0, 2), QStringLiteral("赵六"));
        QCOMPARE(logCount(QStringLiteral("新增记录"), QStringLiteral("服务收银单 #0 12.5")), 1);

        // A cancelled form leaves the page as it was.
        answerer.reject();
        // This time the form is rejected, and the table still holds only the one order from the
        // first round.
        button(&page, QStringLiteral("＋ 新增"))->click();
        QCOMPARE(rows(QStringLiteral("m_orders")), 1);
    }
};

// Generates main() with the application object that the widgets need. The .moc file is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestFormDialog)
#include "test_formdialog.moc"
