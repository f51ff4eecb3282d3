// The shop tab's settings that move money (a cashier's limit on discounts typed by hand, how long points stay
// valid, the drawer on cash) change only for an administrator: a cashier's save of a changed one is refused and
// nothing of it is stored; the shop's name and the like stay anyone's.
#include "engine/base/config.h"
#include "engine/base/sql.h"
#include "tests/testutil.h"
#include "ui/settings/shoptab.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QtTest>

using testutil::ModalAnswerer;

// The test works the real tab: it logs in, changes the one input whose object name is the settings
// key, clicks the save button and compares the stored configuration with what the input showed.
// The same steps serve both roles, and the stored column alone says whether the new value or the
// old one must be found. Each row has its own database, so a value saved by one row is not the
// starting point of the next.
class TestShopSettingsRights : public QObject
{
    Q_OBJECT
    QScopedPointer<QTemporaryDir> dir;

private slots:
    void init()
    {
        dir.reset(new QTemporaryDir);
        testutil::useShippedSchema();
        testutil::openDatabase(*dir);
    }
    void cleanup() { testutil::closeDatabase(); }

    void moneySettingsAreAnAdministratorsOwn_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("stored");
        QTest::newRow("a cashier's discount limit") << "discount_admin_limit" << false << false;
        QTest::newRow("a cashier's points validity") << "points_valid_months" << false << false;
        QTest::newRow("a cashier's drawer on cash") << "drawer_on_cash" << false << false;
        QTest::newRow("a cashier's shop name") << "shop_name" << false << true;
        QTest::newRow("an administrator's discount limit") << "discount_admin_limit" << true << true;
        QTest::newRow("an administrator's points validity") << "points_valid_months" << true << true;
    }
    void moneySettingsAreAnAdministratorsOwn()
    {
        QFETCH(QString, key);
        QFETCH(bool, admin);
        QFETCH(bool, stored);
        if (admin)
            testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        else
            testutil::loginAs(2, QStringLiteral("user"), QStringLiteral("许梦瑶"), QStringLiteral("收银员"));
        const QString before = cfg(key, QStringLiteral("unset"));
        const QString nameBefore = cfg(QStringLiteral("shop_name"), QString());
        ShopTab tab;
        QString wanted;
        // The key may belong to a spin box, a check box or a line edit; the search by type and
        // name finds which, and wanted takes the text that kind of input should store.
        if (auto *spin = tab.findChild<QSpinBox *>(key)) {
            // The new value must differ from the present one or nothing would be refused: 30
            // becomes 40, anything else becomes 30. It is read back from the box in case its range
            // limits it.
            spin->setValue(spin->value() == 30 ? 40 : 30);
            wanted = QString::number(spin->value());
        } else if (auto *box = tab.findChild<QCheckBox *>(key)) {
            box->setChecked(!box->isChecked());
            wanted = box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        } else if (auto *edit = tab.findChild<QLineEdit *>(key)) {
            edit->setText(QStringLiteral("新店名"));
            wanted = edit->text();
        }
        // Without an input of that name wanted stays empty, and the comparisons below would prove
        // nothing.
        QVERIFY(!wanted.isEmpty());
        ModalAnswerer answers;
        // The answer is queued before the click, since a modal dialog opened by the click handler
        // keeps click() from returning.
        answers.accept();
        testutil::buttonWithText(&tab, QStringLiteral("保存设置"))->click();
        QTRY_VERIFY(answers.idle());
        QCOMPARE(cfg(key, QStringLiteral("unset")), stored ? wanted : before);
        if (!stored) {
            QVERIFY2(answers.seen.first().text.contains(QStringLiteral("仅管理员")),
                     qPrintable(answers.seen.first().text));
            // The name was not edited in these rows, so this catches a refused save that still
            // wrote the tab's other inputs.
            QCOMPARE(cfg(QStringLiteral("shop_name"), QString()), nameBefore);
        }
    }
};

QTEST_MAIN(TestShopSettingsRights)
#include "test_shopsettingsrights.moc"
