// Linked fields (pick a record of another module), computed fields and login defaults: the engine lookup,
// the picker widget and the record form that uses them.
#include "tests/testutil.h"

#include "engine/base/clock.h"
#include "engine/base/sql.h"
#include "engine/schema/calc.h"
#include "engine/schema/lookup.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "ui/modules/actionparamdialog.h"
#include "ui/modules/formdialog.h"
#include "ui/widgets/lookupedit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QSignalSpy>

namespace {

// The schema plants keys that name nothing, so that lookupRef() has something to drop. In the
// member link, "nope" is no customers field, neither as a search key nor as the source of
// "remark", and "ghost" is no orders field. Each fill entry reads as own field first, linked field
// second. The "amount" formula depends on "price", which the service link fills, and on "qty",
// which defaults to 1, so picking a service is enough to produce an amount.
const char kSchema[] = R"json({
 "app": {"id": "lk", "name": "查找测试"},
 "modules": [
  {"id": "customers", "name": "会员/顾客档案",
   "fields": [
    {"k": "card_no", "n": "会员卡号", "auto": "HY{YYYYMMDD}{N4}", "uniq": 1},
    {"k": "name", "n": "姓名", "req": 1},
    {"k": "phone", "n": "手机号"},
    {"k": "balance", "n": "账户余额", "t": "money", "ro": 1},
    {"k": "points", "n": "累计积分", "t": "num", "ro": 1},
    {"k": "status", "n": "状态", "t": "select", "opts": ["正常", "冻结"]}
   ],
   "actions": [
    {"n": "会员充值", "info": "SELECT f_card_no AS 会员卡号, f_name AS 姓名, f_balance AS 当前余额 FROM m_customers WHERE id=:id",
     "params": [{"k": "amt", "n": "充值金额", "t": "money", "req": true}],
     "sql": "UPDATE m_customers SET f_balance=f_balance+:p_amt WHERE id=:id"}
   ]},
  {"id": "services", "name": "项目与套餐价目",
   "fields": [{"k": "service", "n": "项目/服务"}, {"k": "price", "n": "单价", "t": "money"},
              {"k": "duration", "n": "时长(分钟)", "t": "num"}]},
  {"id": "rooms", "name": "包间",
   "fields": [{"k": "room", "n": "包间/床位"}, {"k": "room_status", "n": "房态"}]},
  {"id": "orders", "name": "服务收银单",
   "fields": [
    {"k": "no", "n": "单号", "auto": "DJ{YYYYMMDD}{N4}", "uniq": 1},
    {"k": "date", "n": "单据日期", "t": "date", "def": ":today"},
    {"k": "member", "n": "客户/会员", "req": 1,
     "ref": {"mod": "customers", "show": "name", "search": ["name", "phone", "card_no", "nope"],
             "cols": ["phone", "card_no"], "fill": {"phone": "phone", "ghost": "phone", "remark": "nope"}}},
    {"k": "phone", "n": "联系电话"},
    {"k": "amount", "n": "金额", "t": "money", "calc": "price*qty"},
    {"k": "status", "n": "状态", "t": "select", "opts": ["待付款", "已结账"], "def": "待付款"},
    {"k": "operator", "n": "经办人", "def": ":user"},
    {"k": "service", "n": "项目/服务",
     "ref": {"mod": "services", "show": "service", "fill": {"price": "price", "duration": "duration"}}},
    {"k": "price", "n": "单价", "t": "money"},
    {"k": "qty", "n": "数量", "t": "num", "def": "1"},
    {"k": "duration", "n": "时长(分钟)", "t": "num"},
    {"k": "room", "n": "包间",
     "ref": {"mod": "rooms", "show": "room", "cols": ["room_status"],
             "order": "CASE WHEN f_room_status='空闲' THEN 0 ELSE 1 END, id"}},
    {"k": "remark", "n": "备注", "t": "textarea"}
   ]}
 ]
})json";

// "a|b|c" as a list; empty text, an empty list.
QStringList words(const char *text)
{
    // Without SkipEmptyParts, splitting empty text would give a list holding one empty string, and
    // the rows that expect no match would fail against the empty list names() returns.
    return QString::fromUtf8(text).split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

// Scans the module's field array for the key "k". An unknown key gives an empty object instead of
// failing here, so a mistyped key shows up later, in the check of the calling test.
QJsonObject fieldNamed(const QString &module, const QString &key)
{
    for (const QJsonValue &f : fields(findModule(module))) {
        if (f.toObject().value(QStringLiteral("k")).toString() == key)
            return f.toObject();
    }
    return QJsonObject();
}

// Writes straight to the table, so the card number is the one given and not one made from the
// "auto" pattern. q() has to quote the values because one member is called O'Neil. The
// three-argument arg() replaces its markers in one pass, so a percent sign in a name cannot be
// taken for a marker.
void addMember(const QString &name, const QString &phone, const QString &card)
{
    execSql(QStringLiteral("INSERT INTO m_customers(f_card_no,f_name,f_phone,f_balance,f_status) VALUES(%1,%2,%3,0,"
                           "'正常')")
                .arg(q(card), q(name), q(phone)));
}

// Serves members and rooms alike: a row has f_name or f_room, and the missing one reads as an
// empty string that adds nothing. The order of the rows is kept, so comparing the result also
// checks the sorting.
QStringList names(const QList<QJsonObject> &rows)
{
    QStringList list;
    for (const QJsonObject &row : rows)
        list << row.value(QStringLiteral("f_name")).toString() + row.value(QStringLiteral("f_room")).toString();
    return list;
}

// Where the keyboard goes: an open list takes the keys, as it does for the user.
QWidget *keyTarget(QWidget *editor)
{
    // QTest::keyClick delivers to exactly the widget it is given, so the popup has to be chosen by
    // hand. Ask again before each key, because the key before it may have opened or closed the
    // list.
    QWidget *popup = QApplication::activePopupWidget();
    return popup ? popup : editor;
}

// Relies on the form naming its inputs "edit_" plus the field key. The result is null when the
// name is missing and also when the widget is of another type, which lets a test prove that a
// plain field did not get a picker.
template <typename T> T *editor(FormDialog &form, const QString &key)
{
    return form.findChild<T *>(QStringLiteral("edit_") + key);
}

} // namespace

// Qt Test calls init() before and cleanup() after each test, and once per data row for the tests
// with a _data function. Each run therefore starts from the same six members, two services and
// four rooms, and may change or add rows freely. The engine tests come first, then the picker
// alone, then the form and the action dialog that build on both.
class TestLinkedFields : public QObject
{
    Q_OBJECT

private:
    // Owned by hand: created in init() and deleted in cleanup(). The open database lives in this
    // folder, so the folder has to outlast it.
    QTemporaryDir *dir = nullptr;

private slots:
    // The order matters. The inserts below name tables and columns that come from the schema, so
    // the schema must be set and the database opened before them. The login supplies the name that
    // ":user" turns into, and the fixed clock supplies the values of ":today" and ":now".
    void init()
    {
        dir = new QTemporaryDir();
        testutil::useSchema(QByteArray(kSchema));
        testutil::openDatabase(*dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("林晓燕"), QStringLiteral("管理员"));
        setNowForTests(QDateTime(QDate(2026, 3, 9), QTime(10, 30)));
        addMember(QStringLiteral("张美玲"), QStringLiteral("13800000001"), QStringLiteral("HY001"));
        addMember(QStringLiteral("张美华"), QStringLiteral("13800000002"), QStringLiteral("HY002"));
        addMember(QStringLiteral("李子涵"), QStringLiteral("13912345678"), QStringLiteral("HY003"));
        // The last three members carry characters with a meaning in SQL: % and _ are LIKE
        // wildcards, and a quote ends a text literal. The matching rows below depend on each
        // character occurring in exactly one member.
        addMember(QStringLiteral("五折%客户"), QStringLiteral("100"), QStringLiteral("HY004"));
        addMember(QStringLiteral("a_b"), QStringLiteral("101"), QStringLiteral("HY005"));
        addMember(QStringLiteral("O'Neil"), QStringLiteral("102"), QStringLiteral("HY006"));
        execSql(QStringLiteral("INSERT INTO m_services(f_service,f_price,f_duration) VALUES('足疗',128,60),"
                               "('肩颈推拿',98.5,45)"));
        execSql(QStringLiteral("INSERT INTO m_rooms(f_room,f_room_status) VALUES('A01','使用中'),('A02','空闲'),"
                               "('A03','清洁中'),('A04','空闲')"));
    }
    // The database is closed before the folder goes, because the destructor of QTemporaryDir
    // deletes the directory with its contents.
    void cleanup()
    {
        setNowForTests(QDateTime());
        testutil::closeDatabase();
        delete dir;
    }

    void refIsReadWithItsFields()
    {
        const LookupRef ref = lookupRef(fieldNamed(QStringLiteral("orders"), QStringLiteral("member")));
        QVERIFY(ref.isValid());
        QCOMPARE(ref.show, QStringLiteral("name"));
        // Keys naming no field of the linked module are dropped.
        QCOMPARE(ref.search, (QStringList{QStringLiteral("name"), QStringLiteral("phone"), QStringLiteral("card_no")}));
        // Three entries are declared and two survive. "remark" goes because its source "nope" is
        // no customers field. "ghost" stays, since lookupRef() is given the field alone and its
        // source "phone" does exist.
        QCOMPARE(ref.fill.size(), 2);
        QVERIFY(!lookupRef(fieldNamed(QStringLiteral("orders"), QStringLiteral("phone"))).isValid());
        // A link needs both ends: here the module is unknown, and in the next check the module
        // exists but the shown field does not. Either one makes the whole link invalid, unlike a
        // bad search or fill key, which is merely dropped.
        QVERIFY(!lookupRef(QJsonObject{
                               {QStringLiteral("ref"), QJsonObject{{QStringLiteral("mod"), QStringLiteral("nowhere")},
                                                                   {QStringLiteral("show"), QStringLiteral("name")}}}})
                     .isValid());
        QVERIFY(!lookupRef(QJsonObject{
                               {QStringLiteral("ref"), QJsonObject{{QStringLiteral("mod"), QStringLiteral("customers")},
                                                                   {QStringLiteral("show"), QStringLiteral("nope")}}}})
                     .isValid());
        // Without search fields the shown one is searched.
        QCOMPARE(lookupRef(fieldNamed(QStringLiteral("orders"), QStringLiteral("service"))).search,
                 QStringList{QStringLiteral("service")});
    }

    void matches_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("part of a name") << "张美" << words("张美玲|张美华");
        QTest::newRow("part of a phone") << "1380000000" << words("张美玲|张美华");
        QTest::newRow("end of a phone") << "5678" << words("李子涵");
        QTest::newRow("card number") << "HY003" << words("李子涵");
        QTest::newRow("spaces around") << "  张美玲 " << words("张美玲");
        // Read as a wildcard, % would match all six members. The same goes for the underscore in
        // the next row, which as a wildcard stands for any one character.
        QTest::newRow("percent is a letter") << "%" << words("五折%客户");
        QTest::newRow("underscore is a letter") << "_" << words("a_b");
        QTest::newRow("quote is a letter") << "O'N" << words("O'Neil");
        QTest::newRow("case does not matter") << "o'neil" << words("O'Neil");
        QTest::newRow("nothing") << "王" << words("");
        // Read as SQL, this text would make the condition true for each row. Read as plain text it
        // occurs in no name, phone or card number, so the list is empty.
        QTest::newRow("an injection attempt") << "' OR 1=1 --" << words("");
    }
    void matches()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        const LookupRef ref = lookupRef(fieldNamed(QStringLiteral("orders"), QStringLiteral("member")));
        // Must exist before the query runs in order to count its errors. A query that fails could
        // also give an empty list, so the rows expecting nothing would prove little without the
        // error count.
        testutil::WarningCatcher catcher;
        QCOMPARE(names(lookupMatches(ref, typed)), expected);
        QCOMPARE(catcher.sqlErrors(), 0);
    }

    void atMostAScreenful()
    {
        // Thirty members are added, and "五折%客户" from init() matches too, so 31 rows compete for
        // the places. The phone number is padded to keep its length: 7 becomes 0007, giving
        // 18600000007.
        for (int i = 0; i < 30; ++i)
            addMember(QStringLiteral("客户%1").arg(i), QStringLiteral("1860000%1").arg(i, 4, 10, QLatin1Char('0')),
                      QStringLiteral("HYX%1").arg(i));
        const LookupRef ref = lookupRef(fieldNamed(QStringLiteral("orders"), QStringLiteral("member")));
        QCOMPARE(lookupMatches(ref, QStringLiteral("客户")).size(), kLookupLimit);
        QCOMPARE(lookupMatches(ref, QStringLiteral("客户"), 3).size(), 3);
        // Nothing typed lists the first screenful.
        QCOMPARE(lookupMatches(ref, QString()).size(), kLookupLimit);
    }

    void roomsListFreeOnesFirst()
    {
        const LookupRef ref = lookupRef(fieldNamed(QStringLiteral("orders"), QStringLiteral("room")));
        // The link's own order puts free rooms at 0 and the others at 1, then sorts by id. A02 and
        // A04 are free and come first, followed by A01 and A03, each pair in the order of
        // insertion.
        QCOMPARE(names(lookupMatches(ref, QString())), (words("A02|A04|A01|A03")));
        // The label joins the shown field and the "cols" fields. value(0) gives an empty object
        // when nothing matched, so a failed search ends in a failed comparison and not in an index
        // out of range.
        QCOMPARE(lookupLabel(ref, lookupMatches(ref, QStringLiteral("A01")).value(0)),
                 QStringLiteral("A01  ·  使用中"));
    }

    void pickerListsWhileTypingAndReturnTakesTheFirst()
    {
        LookupEdit picker(lookupRef(fieldNamed(QStringLiteral("orders"), QStringLiteral("member"))));
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QSignalSpy picked(&picker, &LookupEdit::picked);
        QTest::keyClicks(&picker, QStringLiteral("1380"));
        // Typing need not open the list at once, so the check is retried while events are
        // processed. The labels may be read only after that.
        QTRY_VERIFY(picker.listVisible());
        QCOMPARE(picker.shownLabels(), (QStringList{QStringLiteral("张美玲  ·  13800000001  ·  HY001"),
                                                    QStringLiteral("张美华  ·  13800000002  ·  HY002")}));
        // Moving through the list leaves the typed text alone.
        QTest::keyClick(keyTarget(&picker), Qt::Key_Down);
        QCOMPARE(picker.text(), QStringLiteral("1380"));
        QTest::keyClick(keyTarget(&picker), Qt::Key_Up);
        // Down and Up cancel out, so Return has to take the first row even though the user has
        // moved through the list.
        QTest::keyClick(keyTarget(&picker), Qt::Key_Return);
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picker.text(), QStringLiteral("张美玲"));
        // The signal carries the whole linked row and not just the shown text. The card number is
        // neither what was typed nor what the editor now displays, so it proves which record was
        // picked.
        QCOMPARE(picked.at(0).at(0).toJsonObject().value(QStringLiteral("f_card_no")).toString(),
                 QStringLiteral("HY001"));
        QVERIFY(!picker.listVisible());
    }

    // A keyboard user who presses Down first still gets the only match, not the typed text.
    void pickerDownOnTheOnlyMatchKeepsIt()
    {
        LookupEdit picker(lookupRef(fieldNamed(QStringLiteral("orders"), QStringLiteral("member"))));
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QSignalSpy picked(&picker, &LookupEdit::picked);
        // These digits end one phone number only, so the list has a single row and Down has no
        // second row to go to.
        QTest::keyClicks(&picker, QStringLiteral("5678"));
        QTRY_VERIFY(picker.listVisible());
        QCOMPARE(picker.shownLabels().size(), 1);
        QTest::keyClick(keyTarget(&picker), Qt::Key_Down);
        QTest::keyClick(keyTarget(&picker), Qt::Key_Return);
        // One choice must give one signal. A form filling its fields from picked() would otherwise
        // run twice.
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picker.text(), QStringLiteral("李子涵"));
    }

    void pickerDownListsWithoutTypingAndFreeTextStays()
    {
        LookupEdit picker(lookupRef(fieldNamed(QStringLiteral("orders"), QStringLiteral("room"))));
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        // Down in an empty editor opens the list directly, without the wait that typing needs,
        // hence the plain QVERIFY. The first label also shows that the order of the link applies
        // here.
        QTest::keyClick(&picker, Qt::Key_Down);
        QVERIFY(picker.listVisible());
        QCOMPARE(picker.shownLabels().value(0), QStringLiteral("A02  ·  空闲"));
        QTest::keyClick(keyTarget(&picker), Qt::Key_Escape);
        // No room contains this text, so no list may remain open, and the text must stay as typed:
        // a linked field also accepts values that name no record.
        QTest::keyClicks(&picker, QStringLiteral("hall-9"));
        QTRY_VERIFY(!picker.listVisible());
        QCOMPARE(picker.text(), QStringLiteral("hall-9"));
    }

    void formFillsLinkedAndComputedFields()
    {
        // The id 0 opens the form for a new record, so the defaults apply and "qty" starts at 1.
        FormDialog form(findModule(QStringLiteral("orders")), 0, nullptr);
        auto *member = editor<LookupEdit>(form, QStringLiteral("member"));
        auto *service = editor<LookupEdit>(form, QStringLiteral("service"));
        QVERIFY(member);
        QVERIFY(service);
        QVERIFY(editor<LookupEdit>(form, QStringLiteral("room")));
        QVERIFY(!editor<LookupEdit>(form, QStringLiteral("phone")));
        // The text is a card number, yet the editor ends up with the name, because the shown field
        // replaces whatever was typed. Calling showMatches() and pickRow() directly avoids both
        // the typing delay and the popup.
        member->setText(QStringLiteral("HY002"));
        member->showMatches();
        member->pickRow(0);
        QCOMPARE(member->text(), QStringLiteral("张美华"));
        QCOMPARE(editor<QLineEdit>(form, QStringLiteral("phone"))->text(), QStringLiteral("13800000002"));
        service->setText(QStringLiteral("推拿"));
        service->showMatches();
        service->pickRow(0);
        // The money field shows two decimals, so 98.5 reads 98.50, while the plain number 45 stays
        // 45. With a quantity of 1 the amount is also 98.50, and with 2 it becomes 197.00.
        QCOMPARE(editor<QLineEdit>(form, QStringLiteral("price"))->text(), QStringLiteral("98.50"));
        QCOMPARE(editor<QLineEdit>(form, QStringLiteral("duration"))->text(), QStringLiteral("45"));
        // 金额 = 单价 × 数量, again whenever an input changes.
        QCOMPARE(editor<QLineEdit>(form, QStringLiteral("amount"))->text(), QStringLiteral("98.50"));
        editor<QLineEdit>(form, QStringLiteral("qty"))->setText(QStringLiteral("2"));
        QCOMPARE(editor<QLineEdit>(form, QStringLiteral("amount"))->text(), QStringLiteral("197.00"));
        // A hand correction (a discount) is kept.
        editor<QLineEdit>(form, QStringLiteral("amount"))->setText(QStringLiteral("180"));
        testutil::ModalAnswerer answerer;
        form.doSave();
        // The table holds numbers, not the text of the editors: 180 comes back as 180.0 and 98.50
        // as 98.5. Joining with || gives NULL as soon as one part is NULL, so this comparison also
        // proves that each of the seven columns was written.
        QCOMPARE(scalar(QStringLiteral("SELECT f_member||'/'||f_phone||'/'||f_service||'/'||f_price||'/'||f_qty||'/'||"
                                       "f_amount||'/'||f_duration FROM m_orders")),
                 QStringLiteral("张美华/13800000002/肩颈推拿/98.5/2.0/180.0/45.0"));
    }

    void computedFieldLeavesNonNumbersAlone()
    {
        FormDialog form(findModule(QStringLiteral("orders")), 0, nullptr);
        auto *amount = editor<QLineEdit>(form, QStringLiteral("amount"));
        editor<QLineEdit>(form, QStringLiteral("price"))->setText(QStringLiteral("20"));
        QCOMPARE(amount->text(), QStringLiteral("20.00"));
        // A lone minus sign, as left halfway through typing, is no number, so the last amount of
        // 20.00 stays. An emptied field counts as zero instead, and 20 times 0 gives 0.00.
        editor<QLineEdit>(form, QStringLiteral("qty"))->setText(QStringLiteral("-"));
        QCOMPARE(amount->text(), QStringLiteral("20.00"));
        editor<QLineEdit>(form, QStringLiteral("qty"))->clear();
        QCOMPARE(amount->text(), QStringLiteral("0.00"));
    }

    void storedRecordIsNotRecomputedOnOpening()
    {
        // The stored amount of 150 deliberately differs from 100 times 2. If opening the form ran
        // the formula, the editor would show 200.00 and a later save would overwrite the agreed
        // price.
        execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_member,f_price,f_qty,f_amount,f_operator) "
                               "VALUES('DJ1','张美玲',100,2,150,'')"));
        const int id = countSql(QStringLiteral("SELECT MAX(id) FROM m_orders"));
        FormDialog form(findModule(QStringLiteral("orders")), id, nullptr);
        QCOMPARE(editor<QLineEdit>(form, QStringLiteral("amount"))->text(), QStringLiteral("150.00"));
        // The logged-in user is no default for a stored record.
        QCOMPARE(editor<QLineEdit>(form, QStringLiteral("operator"))->text(), QString());
        // recVal() reads a missing value as empty text and does not fall back to ":user".
        // Otherwise a stored record without an operator would appear to belong to whoever opens
        // it.
        QCOMPARE(recVal(QJsonObject(), fieldNamed(QStringLiteral("orders"), QStringLiteral("operator"))), QString());
    }

    void newRecordStartsWithLoginDefaults()
    {
        FormDialog form(findModule(QStringLiteral("orders")), 0, nullptr);
        QCOMPARE(editor<QLineEdit>(form, QStringLiteral("operator"))->text(), QStringLiteral("林晓燕"));
        QCOMPARE(editor<QComboBox>(form, QStringLiteral("status"))->currentText(), QStringLiteral("待付款"));
        QCOMPARE(editor<QDateEdit>(form, QStringLiteral("date"))->date(), QDate(2026, 3, 9));
        QCOMPARE(editor<QLineEdit>(form, QStringLiteral("qty"))->text(), QStringLiteral("1"));
        // ":now" is a token resolved through the fixed clock. Text that is no such token, like the
        // one in the next check, is returned unchanged.
        QCOMPARE(fieldDefault(QJsonObject{{QStringLiteral("def"), QStringLiteral(":now")}}),
                 QStringLiteral("2026-03-09 10:30:00"));
        QCOMPARE(fieldDefault(QJsonObject{{QStringLiteral("def"), QStringLiteral("现金")}}), QStringLiteral("现金"));
    }

    void readOnlyBalanceCannotBeChangedByTheForm()
    {
        execSql(QStringLiteral("UPDATE m_customers SET f_balance=300, f_points=30 WHERE f_card_no='HY001'"));
        const int id = countSql(QStringLiteral("SELECT id FROM m_customers WHERE f_card_no='HY001'"));
        FormDialog form(findModule(QStringLiteral("customers")), id, nullptr);
        auto *balance = editor<QLineEdit>(form, QStringLiteral("balance"));
        QVERIFY(balance->isReadOnly());
        QVERIFY(editor<QLineEdit>(form, QStringLiteral("points"))->isReadOnly());
        // Read-only stops the keyboard but not setText(), so the editor really does hold another
        // balance when the form is saved. The phone is changed as well to prove that the save took
        // place: the new phone is stored while 300 and 30 remain.
        balance->setText(QStringLiteral("999999"));
        editor<QLineEdit>(form, QStringLiteral("phone"))->setText(QStringLiteral("13800000009"));
        testutil::ModalAnswerer answerer;
        form.doSave();
        QCOMPARE(
            scalar(
                QStringLiteral("SELECT f_balance||'/'||f_points||'/'||f_phone FROM m_customers WHERE id=%1").arg(id)),
            QStringLiteral("300.0/30.0/13800000009"));
    }

    void actionDialogDescribesTheRecordAndStartsEmpty()
    {
        execSql(QStringLiteral("UPDATE m_customers SET f_balance=99999 WHERE f_card_no='HY001'"));
        const int id = countSql(QStringLiteral("SELECT id FROM m_customers WHERE f_card_no='HY001'"));
        const QJsonObject action =
            findModule(QStringLiteral("customers")).value(QStringLiteral("actions")).toArray().at(0).toObject();
        // The "info" query runs for this member, and its column aliases name the labels, as in
        // "info_姓名". Renaming an alias in the schema therefore breaks these lookups.
        ActionParamDialog dialog(action, nullptr, id);
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("info_会员卡号"))->text(), QStringLiteral("HY001"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("info_姓名"))->text(), QStringLiteral("张美玲"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("info_当前余额"))->text(), QStringLiteral("99999"));
        auto *amount = dialog.findChild<QLineEdit *>(QStringLiteral("param_amt"));
        QCOMPARE(amount->text(), QString());
        // Typing 500 gives 500, not 0500.
        QTest::keyClicks(amount, QStringLiteral("500"));
        // The parameter key "amt" appears under three names: "param_amt" for the editor, "p_amt"
        // in values() and :p_amt in the action's SQL.
        QCOMPARE(dialog.values().value(QStringLiteral("p_amt")).toString(), QStringLiteral("500"));
    }

    // The results follow from price = 10 and qty = 2.5 in calc(). For example, price+qty*2 is 10 +
    // 5 = 15, while (price+qty)*2 is 12.5 * 2 = 25.
    void calc_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("result");
        QTest::newRow("product") << "price*qty" << true << 25.0;
        QTest::newRow("precedence") << "price+qty*2" << true << 15.0;
        QTest::newRow("parentheses") << "(price+qty)*2" << true << 25.0;
        QTest::newRow("unary minus and spaces") << " - price / 4 " << true << -2.5;
        QTest::newRow("decimal") << "price*0.85" << true << 8.5;
        // 2.5 is exact in binary, so the divisor is exactly zero. The expression is well formed,
        // yet it must be reported as failed and not give infinity.
        QTest::newRow("division by zero") << "price/(qty-2.5)" << false << 0.0;
        QTest::newRow("unknown key") << "price*nope" << false << 0.0;
        QTest::newRow("unclosed") << "(price*qty" << false << 0.0;
        QTest::newRow("trailing operator") << "price*" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        // Balanced and otherwise valid, but 200 levels are more than the evaluator accepts, so it
        // reports failure.
        QTest::newRow("deep nesting") << QString(200, QLatin1Char('(')) + QStringLiteral("1") +
                                             QString(200, QLatin1Char(')'))
                                      << false << 0.0;
    }
    void calc()
    {
        QFETCH(QString, expression);
        QFETCH(bool, ok);
        QFETCH(double, result);
        // Stands in for the form's editors. Returning false for a key it does not know is what
        // makes "price*nope" fail.
        const auto value = [](const QString &key, double *x) {
            if (key == QStringLiteral("price"))
                *x = 10;
            else if (key == QStringLiteral("qty"))
                *x = 2.5;
            else
                return false;
            return true;
        };
        double out = 0;
        QCOMPARE(evalCalc(expression, value, &out), ok);
        // After a failure the output has no agreed value, so the 0.0 in those data rows is filler
        // and is not compared.
        if (ok)
            QCOMPARE(out, result);
        // "price" occurs twice in the formula but is listed once, and the keys keep the order of
        // their first appearance.
        QCOMPARE(calcInputs(QStringLiteral("price*qty+price")),
                 (QStringList{QStringLiteral("price"), QStringLiteral("qty")}));
    }
};

// Creates the QApplication that the widgets need and then runs the private slots. The .moc include
// after it is required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestLinkedFields)
#include "test_linkedfields.moc"
