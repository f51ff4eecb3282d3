// The shop settings' save: a money setting changed by anyone but an administrator is refused with nothing
// written; the same value again, or the shop's name, is anyone's; an administrator's change is logged.
#include "tests/enginetestutil.h"

#include "engine/desk/shopsettings.h"

#include <QtTest>

// Every data row logs in as an administrator or a cashier, saves two settings in one
// saveShopSettings call and reads them back through cfg. The receipt footer travels with the row's
// own key, so a single call shows whether the key changed and whether its companion shared its
// fate. Each row starts on a newly opened database in its own folder, which is why the log count
// can be compared with 0 or 1 outright.
class TestShopSettings : public QObject
{
    Q_OBJECT
    QScopedPointer<QTemporaryDir> dir;

    // Only this one action is counted, so log rows written under other names do not disturb the
    // result.
    static int entries()
    {
        return countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='修改门店设置'"));
    }

private slots:
    void init()
    {
        dir.reset(new QTemporaryDir);
        testutil::useShippedSchema();
        testutil::openDatabase(*dir);
    }
    void cleanup() { testutil::closeDatabase(); }

    void onlyAnAdministratorMovesMoneySettings_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("done");
        QTest::newRow("a cashier lifts the discount limit") << "discount_admin_limit"
                                                            << "100" << false << false;
        QTest::newRow("a cashier shortens the points' validity") << "points_valid_months"
                                                                 << "1" << false << false;
        QTest::newRow("a cashier stops the drawer") << "drawer_on_cash"
                                                    << "0" << false << false;
        // This row and the drawer's below rest on the values a new shop has in force, 0 and 1:
        // saving them again is no change, so the cashier is let through.
        QTest::newRow("a cashier saves the limit in force") << "discount_admin_limit"
                                                            << "0" << false << true;
        QTest::newRow("a cashier saves the drawer in force") << "drawer_on_cash"
                                                             << "1" << false << true;
        QTest::newRow("a cashier names the shop") << "shop_name"
                                                  << "新店" << false << true;
        QTest::newRow("an administrator lifts the limit") << "discount_admin_limit"
                                                          << "100" << true << true;
    }
    void onlyAnAdministratorMovesMoneySettings()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, admin);
        QFETCH(bool, done);
        if (admin)
            testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        else
            testutil::loginAs(2, QStringLiteral("user"), QStringLiteral("许梦瑶"), QStringLiteral("收银员"));
        // The fallback "unset" tells a key that has no value from one stored as empty text, so a
        // refusal that leaves an empty entry behind is noticed.
        const QString before = cfg(key, QStringLiteral("unset"));
        const QString footer = cfg(QStringLiteral("receipt_footer"), QString());
        // A save that wrote what the cashier may change and refused only the rest would leave the
        // new footer behind and fail the footer check below.
        const Outcome o =
            saveShopSettings({{QStringLiteral("receipt_footer"), QStringLiteral("欢迎再来")}, {key, value}});
        QCOMPARE(o.ok(), done);
        QCOMPARE(cfg(key, QStringLiteral("unset")), done ? value : before);
        QCOMPARE(cfg(QStringLiteral("receipt_footer"), QString()), done ? QStringLiteral("欢迎再来") : footer);
        // Two settings go in but one entry is expected: the log counts saves, and a cashier's
        // allowed save is logged as well.
        QCOMPARE(entries(), done ? 1 : 0);
        if (!done)
            QCOMPARE(o.title, QStringLiteral("权限不足"));
    }
};

QTEST_GUILESS_MAIN(TestShopSettings)
#include "test_shopsettings.moc"
