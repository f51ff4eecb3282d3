// The page's CSV import runs on a worker of its own: the window answers meanwhile, sees nothing of it until the
// commit, cannot write under it, and a cancel leaves nothing.
#include "tests/modulefixture.h"

#include "engine/base/sql.h"
#include "engine/base/transaction.h"
#include "engine/import/importrun.h"

#include <QFile>

using namespace fixture;

namespace {

int orderCount()
{
    return countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders"));
}

QProgressDialog *workProgress()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QProgressDialog *>(w);
        if (dialog && dialog->objectName() == QStringLiteral("workProgress") && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

class TestImportWorker : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir *dir = nullptr;
    QString chosenPath;

    void writeOrders(int count)
    {
        QByteArray csv = QStringLiteral("单号,客户/会员,金额\n").toUtf8();
        for (int n = 1; n <= count; ++n)
            csv += QStringLiteral("W%1,客户%1,%2\n").arg(n).arg(n % 97).toUtf8();
        chosenPath = dir->filePath(QStringLiteral("orders.csv"));
        QFile file(chosenPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(csv);
    }

private slots:
    void init()
    {
        if (!csvImportRunsOnWorker())
            QSKIP("imports run on the window's thread here");
        dir = new QTemporaryDir();
        setUp(*dir);
        setProgressDelay(0);
        setFileDialogHook(
            [this](FileDialogKind, const QString &, const QString &, const QString &) { return chosenPath; });
    }
    void cleanup()
    {
        setFileDialogHook(nullptr);
        testutil::closeDatabase();
        delete dir;
    }

    // While the worker writes, a timer of the window fires and reads committed rows only (none of the import's
    // until all of them), and a write of its own never lands inside the import.
    void windowAnswersAndCannotWriteUnder()
    {
        QVERIFY(csvImportRunsOnWorker());
        writeOrders(60000);
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        int ticksDuring = 0;
        QSet<QString> seen;
        QStringList refusals;
        QTimer tick;
        tick.setInterval(5);
        connect(&tick, &QTimer::timeout, this, [&] {
            if (!workProgress())
                return;
            const int rows = orderCount();
            seen.insert(
                QStringLiteral("%1 rows, %2 entries").arg(rows).arg(testutil::logCount(QStringLiteral("导入数据"))));
            if (rows > 0)
                return;
            ++ticksDuring;
            // A write of the window's either waits for the worker's commit, begins before the worker's, or is
            // refused as busy: never inside the import.
            if (ticksDuring % 10 == 1) {
                SqlTransaction txn;
                if (!txn.isActive())
                    refusals.append(txn.errorText());
                else
                    seen.insert(QStringLiteral("%1 rows, %2 entries")
                                    .arg(orderCount())
                                    .arg(testutil::logCount(QStringLiteral("导入数据"))));
            }
        });
        tick.start();
        testutil::ModalAnswerer answerer;
        answerer.accept();
        page.importCsv();
        tick.stop();
        QVERIFY(ticksDuring >= 3);
        // Only the committed states: nothing of the import, or all of it with its entry.
        seen.remove(QStringLiteral("60000 rows, 1 entries"));
        QCOMPARE(seen, QSet<QString>({QStringLiteral("0 rows, 0 entries")}));
        for (const QString &refusal : std::as_const(refusals))
            QCOMPARE(refusal, busyMessage());
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().text, QStringLiteral("成功导入 60000 条，跳过/失败 0 条"));
        QCOMPARE(orderCount(), 60000);
        QCOMPARE(logCount(QStringLiteral("导入数据"), QStringLiteral("服务收银单 成功60000条")), 1);
        QVERIFY(!SqlTransaction::inProgress());
        // The window's connection writes again once the worker is done.
        SqlTransaction after;
        QVERIFY(after.isActive());
    }

    // The dialog's cancel stops the worker at its next piece: no row, no log entry, the user told so.
    void cancelLeavesNothing()
    {
        writeOrders(60000);
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        QTimer tick;
        tick.setInterval(5);
        connect(&tick, &QTimer::timeout, this, [&] {
            if (QProgressDialog *dialog = workProgress(); dialog && dialog->value() > 0)
                dialog->cancel();
        });
        tick.start();
        testutil::ModalAnswerer answerer;
        answerer.accept();
        page.importCsv();
        tick.stop();
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().title, QStringLiteral("导入已取消"));
        QCOMPARE(orderCount(), 0);
        QCOMPARE(testutil::logCount(QStringLiteral("导入数据")), 0);
        SqlTransaction after;
        QVERIFY(after.isActive());
    }
};

QTEST_MAIN(TestImportWorker)
#include "test_importworker.moc"
