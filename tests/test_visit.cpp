// One front-desk visit through the real widgets, counting every click and keystroke: write the order
// (member picked by phone, service, technician and room picked from their lists), save, check out by card
// balance, then top the card up.
#include "tests/testutil.h"

#include "engine/base/sql.h"
#include "engine/schema/modules.h"
#include "tests/gridutil.h"
#include "ui/modules/actionparamdialog.h"
#include "ui/modules/formdialog.h"
#include "ui/modules/modulepage.h"
#include "ui/widgets/checkoutdialog.h"
#include "ui/widgets/lookupedit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QKeyEvent>

namespace {

// The desk's inputs, counted as the user would make them.
struct Desk
{
    int clicks = 0;
    int keys = 0;

    void click(QWidget *w, const QPoint &at = QPoint())
    {
        QVERIFY(w);
        ++clicks;
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at.isNull() ? w->rect().center() : at);
    }
    // Each character one key (a Chinese character typed with a pinyin input method costs a few more).
    void type(QWidget *w, const QString &text)
    {
        for (const QChar c : text) {
            ++keys;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &release);
        }
    }
    // A key goes to the open list when there is one, as it does for the user.
    void press(QWidget *w, Qt::Key key)
    {
        ++keys;
        QWidget *popup = QApplication::activePopupWidget();
        QTest::keyClick(popup ? popup : w, key);
    }
    void choose(QComboBox *box, const QString &text)
    {
        click(box);
        QTRY_VERIFY(box->view()->isVisible());
        // A release right after the opening press is ignored by the box, as for a real hand.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        const QModelIndex index = box->model()->index(box->findText(text), 0);
        box->view()->scrollTo(index);
        click(box->view()->viewport(), box->view()->visualRect(index).center());
        QTRY_VERIFY(!box->view()->isVisible());
        QCOMPARE(box->currentText(), text);
    }
};

template <typename T> T *child(QWidget *root, const QString &name)
{
    return root->findChild<T *>(name);
}

} // namespace

class TestVisit : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        testutil::useShippedSchema();
        testutil::openDatabase(dir);
        testutil::loginAs(2, QStringLiteral("user"), QStringLiteral("收银员"), QStringLiteral("收银员"));
        execSql(QStringLiteral("INSERT INTO m_customers(f_card_no,f_name,f_phone,f_level,f_balance,f_points,f_status) "
                               "VALUES('HY001','张美玲','13812340001','金卡会员',500,0,'正常'),"
                               "('HY002','张美华','13900000002','普通会员',0,0,'正常')"));
        execSql(QStringLiteral("INSERT INTO m_services(f_service,f_price,f_duration,f_ctype) VALUES"
                               "('足疗',128,60,'推拿'),('头疗',98,45,'头疗')"));
        execSql(QStringLiteral("INSERT INTO m_staff(f_job_no,f_name,f_role,f_status) VALUES"
                               "('YG1','王海峰','高级技师','在职'),('YG2','林晓燕','前台收银','在职')"));
        execSql(QStringLiteral("INSERT INTO m_rooms(f_room,f_room_status) VALUES('A01','使用中'),('A02','空闲')"));
    }
    void cleanupTestCase() { testutil::closeDatabase(); }

    void visit()
    {
        Desk desk;
        testutil::ModalAnswerer answerer;

        // 1. The order.
        ModulePage orders(findModule(QStringLiteral("orders")));
        orders.resize(1300, 700);
        orders.show();
        QVERIFY(QTest::qWaitForWindowExposed(&orders));
        answerer.push([&desk](QDialog *d) {
            auto *form = qobject_cast<FormDialog *>(d);
            QVERIFY(form);
            // The form opens in the first empty required field, the member.
            auto *member = child<LookupEdit>(form, QStringLiteral("edit_member"));
            QTRY_COMPARE(form->focusWidget(), static_cast<QWidget *>(member));
            desk.type(member, QStringLiteral("0001"));
            QTRY_VERIFY(member->listVisible());
            desk.press(member, Qt::Key_Return);
            auto *service = child<LookupEdit>(form, QStringLiteral("edit_service"));
            desk.click(service);
            desk.type(service, QStringLiteral("足疗"));
            QTRY_VERIFY(service->listVisible());
            desk.press(service, Qt::Key_Return);
            // Technicians and rooms are few: the list opens with Down, free rooms first.
            auto *tech = child<LookupEdit>(form, QStringLiteral("edit_tech"));
            desk.click(tech);
            desk.press(tech, Qt::Key_Down);
            desk.press(tech, Qt::Key_Return);
            auto *room = child<LookupEdit>(form, QStringLiteral("edit_room"));
            desk.click(room);
            desk.press(room, Qt::Key_Down);
            desk.press(room, Qt::Key_Return);
            QCOMPARE(child<QLineEdit>(form, QStringLiteral("edit_phone"))->text(), QStringLiteral("13812340001"));
            QCOMPARE(child<QLineEdit>(form, QStringLiteral("edit_amount"))->text(), QStringLiteral("128.00"));
            desk.click(testutil::buttonWithText(form, QStringLiteral("保  存")));
        });
        desk.click(testutil::buttonWithText(&orders, QStringLiteral("＋ 新增")));
        QTRY_VERIFY(answerer.idle());
        QCOMPARE(
            scalar(QStringLiteral("SELECT f_member||'/'||f_phone||'/'||f_service||'/'||f_amount||'/'||f_tech||'/'||"
                                  "f_room||'/'||f_status||'/'||f_operator FROM m_orders")),
            QStringLiteral("张美玲/13812340001/足疗/128.0/王海峰/A02/待付款/收银员"));

        // 2. Checkout by card balance, after the service in A02 (its clock runs on the room board).
        execSql(QStringLiteral("UPDATE m_rooms SET f_room_status='使用中' WHERE f_room='A02'"));
        auto *grid = child<QTableView>(&orders, QStringLiteral("moduleGrid"));
        QCOMPARE(testutil::rowCount(grid), 1);
        desk.click(grid->viewport(), grid->visualRect(testutil::cell(grid, 0, 1)).center());
        answerer.push([&desk](QDialog *d) {
            QVERIFY(qobject_cast<BillCheckoutDialog *>(d));
            QVERIFY(
                child<QLabel>(d, QStringLiteral("checkoutFigures"))->text().contains(QStringLiteral("应收 ¥128.00")));
            // Her card covers the bill: it is offered, and the button names what it takes.
            QCOMPARE(child<QLineEdit>(d, QStringLiteral("pay_会员卡余额"))->text(), QStringLiteral("128.00"));
            desk.click(testutil::buttonWithText(d, QStringLiteral("确认收款 ¥128.00")));
        });
        answerer.push([&desk](QDialog *d) { desk.click(testutil::buttonWithText(d, QStringLiteral("知道了"))); });
        // The receipt question after a checkout: no paper this time.
        answerer.push([&desk](QDialog *d) { desk.click(testutil::buttonWithText(d, QStringLiteral("取  消"))); });
        desk.click(testutil::buttonWithText(&orders, QStringLiteral("收款结账")));
        QTRY_VERIFY(answerer.idle());
        QCOMPARE(answerer.seen.at(answerer.seen.size() - 2).title, QStringLiteral("操作成功"));
        QCOMPARE(answerer.seen.last().title, QStringLiteral("打印小票"));
        QCOMPARE(scalar(QStringLiteral("SELECT f_balance FROM m_customers WHERE f_card_no='HY001'")),
                 QStringLiteral("372"));
        QCOMPARE(scalar(QStringLiteral("SELECT f_room_status FROM m_rooms WHERE f_room='A02'")),
                 QStringLiteral("清洁中"));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_fx_balance_log WHERE f_kind='消费'")), 1);
        const int orderClicks = desk.clicks;
        const int orderKeys = desk.keys;

        // 3. Top the card up: find the member by phone, 500 by WeChat.
        ModulePage members(findModule(QStringLiteral("customers")));
        members.resize(1300, 700);
        members.show();
        QVERIFY(QTest::qWaitForWindowExposed(&members));
        auto *search = child<QLineEdit>(&members, QStringLiteral("searchBox"));
        desk.click(search);
        desk.type(search, QStringLiteral("0001"));
        desk.press(search, Qt::Key_Return);
        auto *memberGrid = child<QTableView>(&members, QStringLiteral("moduleGrid"));
        QTRY_COMPARE(testutil::rowCount(memberGrid), 1);
        desk.click(memberGrid->viewport(), memberGrid->visualRect(testutil::cell(memberGrid, 0, 1)).center());
        answerer.push([&desk](QDialog *d) {
            // The amount is empty and has the focus; the pay type is chosen, and the button names both.
            auto *amount = child<QLineEdit>(d, QStringLiteral("param_amt"));
            QTRY_COMPARE(d->focusWidget(), static_cast<QWidget *>(amount));
            desk.type(amount, QStringLiteral("500"));
            desk.choose(child<QComboBox>(d, QStringLiteral("param_pay_type")), QStringLiteral("微信"));
            desk.click(testutil::buttonWithText(d, QStringLiteral("确认收款 ¥500.00 · 微信")));
        });
        answerer.push([&desk](QDialog *d) { desk.click(testutil::buttonWithText(d, QStringLiteral("知道了"))); });
        desk.click(testutil::buttonWithText(&members, QStringLiteral("会员充值")));
        QTRY_VERIFY(answerer.idle());
        QCOMPARE(scalar(QStringLiteral("SELECT f_balance FROM m_customers WHERE f_card_no='HY001'")),
                 QStringLiteral("872"));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_fx_balance_log WHERE f_kind='充值'")), 1);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow")), 2);

        qInfo("visit: order and checkout %d clicks, %d keys; with the top-up %d clicks, %d keys", orderClicks,
              orderKeys, desk.clicks, desk.keys);
        // Before: about 25 clicks and 80 keystrokes for the same visit; well under half now.
        QVERIFY(desk.clicks + desk.keys <= (25 + 80) / 2);
        QVERIFY(desk.clicks < 25);
        QVERIFY(desk.keys <= 80 / 2);
    }
};

QTEST_MAIN(TestVisit)
#include "test_visit.moc"
