// Status colours: exact whole-text lookup in four colour groups.
#include "engine/schema/statuscolor.h"

#include <QTest>

// Checks the colour given to a status text. The first test compares chosen texts with their exact
// colour, or with an empty string where the text has none; the second goes through a full list of
// words and asks only that each has some colour. Neither needs a schema, a database or a login.
class TestStatusColor : public QObject
{
    Q_OBJECT

private slots:
    void lookup_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("colour");
        QTest::newRow("done") << "已完成"
                              << "#16A34A";
        // The leading space belongs to the word: the same word without it has no colour, as a row
        // below shows.
        QTest::newRow("active with space") << " active"
                                           << "#16A34A";
        QTest::newRow("settled") << "已结账"
                                 << "#16A34A";
        QTest::newRow("void") << "已作废"
                              << "#94A3B8";
        QTest::newRow("draft") << "草稿"
                               << "#94A3B8";
        QTest::newRow("waiting") << "部分付款"
                                 << "#F59E0B";
        QTest::newRow("booked") << "预订"
                                << "#F59E0B";
        QTest::newRow("rejected") << "已驳回"
                                  << "#DC2626";
        QTest::newRow("refund") << "退款"
                                << "#DC2626";
        // The text is not trimmed before it is looked up, so one space at the end is enough to
        // lose the green.
        QTest::newRow("trailing space") << "已结账 "
                                        << "";
        // A known word inside a longer text does not count.
        QTest::newRow("inside text") << "单据已结账"
                                     << "";
        QTest::newRow("active without space") << "active"
                                              << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("caption") << "状态"
                                 << "";
        QTest::newRow("number") << "100"
                                << "";
        // This and the next text read like states but have no colour; giving them one breaks these
        // rows.
        QTest::newRow("room in use") << "使用中"
                                     << "";
        QTest::newRow("arrived") << "已到店"
                                 << "";
    }
    void lookup()
    {
        QFETCH(QString, text);
        QFETCH(QString, colour);
        QCOMPARE(statusColor(text), colour);
    }

    // Notices a word that drops out of the lookup, but not one that is added or moves to another
    // colour; only the rows of the first test pin colours.
    void tableSize()
    {
        // 17 green, 8 grey, 18 amber, 10 red words.
        const QStringList words = {
            QStringLiteral("正常"),     QStringLiteral("启用"),   QStringLiteral("已结账"),   QStringLiteral("已完成"),
            QStringLiteral("已收款"),   QStringLiteral("已支付"), QStringLiteral("在住"),     QStringLiteral("在店"),
            QStringLiteral("营业"),     QStringLiteral("有效"),   QStringLiteral("合格"),     QStringLiteral("已通过"),
            QStringLiteral("已审核"),   QStringLiteral("已入库"), QStringLiteral("已归还"),   QStringLiteral("已取件"),
            QStringLiteral(" active"),  QStringLiteral("停用"),   QStringLiteral("已作废"),   QStringLiteral("已取消"),
            QStringLiteral("已退费"),   QStringLiteral("已过期"), QStringLiteral("已离职"),   QStringLiteral("草稿"),
            QStringLiteral("已退房"),   QStringLiteral("待审核"), QStringLiteral("待处理"),   QStringLiteral("待付款"),
            QStringLiteral("挂账"),     QStringLiteral("欠费"),   QStringLiteral("进行中"),   QStringLiteral("预订"),
            QStringLiteral("预约"),     QStringLiteral("待确认"), QStringLiteral("维修中"),   QStringLiteral("拍摄中"),
            QStringLiteral("服务中"),   QStringLiteral("未结算"), QStringLiteral("部分付款"), QStringLiteral("待跟进"),
            QStringLiteral("库存预警"), QStringLiteral("待收货"), QStringLiteral("待取件"),   QStringLiteral("异常"),
            QStringLiteral("逾期"),     QStringLiteral("过期"),   QStringLiteral("禁用"),     QStringLiteral("已欠费"),
            QStringLiteral("缺货"),     QStringLiteral("投诉"),   QStringLiteral("已流失"),   QStringLiteral("已驳回"),
            QStringLiteral("退款")};
        // 17+8+18+10 is 53. Some words contain others from a different group: 过期 is among the red
        // and 已过期 among the grey, so matching on part of a text would mix them up.
        QCOMPARE(words.size(), 53);
        for (const QString &w : words)
            QVERIFY2(!statusColor(w).isEmpty(), qPrintable(w));
    }
};

QTEST_MAIN(TestStatusColor)
#include "test_statuscolor.moc"
