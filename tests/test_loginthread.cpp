// The login's password check runs on a thread of its own: the dialog keeps painting and counting while it
// runs, a second Enter meanwhile starts no second check, and the answer is the check's.
#include "engine/accounts/accounts.h"
#include "tests/testutil.h"
#include "ui/accounts/logindialog.h"

#include <QAtomicInt>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QtTest>

// Holds a real login dialog's password check at a hook, so that the window can be inspected while
// the check is still pending. Two semaphores pace this: the hook signals that the check has begun
// and waits, while a timer on the window's thread picks up the signal, looks at the dialog, tries
// a second login and lets the check go on. Both data rows, a right and a wrong password, take this
// path.
class TestLoginThread : public QObject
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

    void cleanup()
    {
        // The hook refers to locals of the test that has just ended, so it must be gone before
        // another check can call it.
        setPasswordCheckHookForTests({});
        testutil::closeDatabase();
    }

    void checkRunsWhileTheDialogAnswers_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("result");
        QTest::newRow("right") << initialAdminPassword() << int(QDialog::Accepted);
        QTest::newRow("wrong") << QStringLiteral("temp4728") << int(QDialog::Rejected);
    }

    void checkRunsWhileTheDialogAnswers()
    {
        QFETCH(QString, password);
        QFETCH(int, result);
        QSemaphore entered;
        QSemaphore release;
        QAtomicInt checks = 0;
        QThread *checkThread = nullptr;
        setPasswordCheckHookForTests([&] {
            checkThread = QThread::currentThread();
            ++checks;
            entered.release();
            // Held until the window has shown that it still answers; never for ever.
            release.tryAcquire(1, 20000);
        });

        LoginDialog dialog;
        dialog.show();
        dialog.findChild<QLineEdit *>(QStringLiteral("loginUser"))->setText(QStringLiteral("admin"));
        auto *passwordEdit = dialog.findChild<QLineEdit *>(QStringLiteral("loginPassword"));
        passwordEdit->setText(password);
        testutil::ModalAnswerer answerer;
        answerer.accept();

        bool answeredDuringCheck = false;
        QString buttonText;
        bool fieldsHeld = false;
        QTimer probe;
        probe.setInterval(1);
        connect(&probe, &QTimer::timeout, this, [&] {
            // Does not wait: blocking here would stop the very event loop under test. A tick
            // before the check has begun just returns.
            if (!entered.tryAcquire())
                return;
            probe.stop();
            answeredDuringCheck = true;
            buttonText = dialog.findChild<QPushButton *>(QStringLiteral("primary"))->text();
            fieldsHeld = !passwordEdit->isEnabled();
            QVERIFY(!dialog.grab().isNull());
            // Called before the release, while the first check is still held; a second check would
            // raise the count to 2.
            dialog.doLogin();
            release.release();
        });
        // Started ahead of doLogin(), whose result is already set when it returns; the ticks have
        // to arrive during that call.
        probe.start();
        dialog.doLogin();

        QVERIFY(answeredDuringCheck);
        QCOMPARE(buttonText, QStringLiteral("正在验证…"));
        QVERIFY(fieldsHeld);
        QVERIFY(checkThread && checkThread != QThread::currentThread());
        QCOMPARE(checks.loadRelaxed(), 1);
        QCOMPARE(dialog.result(), result);
        // A wrong password brings up one message, closed by the answer queued above; the right one
        // brings up none.
        QCOMPARE(answerer.seen.size(), result == int(QDialog::Accepted) ? 0 : 1);
        QCOMPARE(CUR_USER().value(QStringLiteral("user")).toString(),
                 result == int(QDialog::Accepted) ? QStringLiteral("admin") : QString());
    }
};

QTEST_MAIN(TestLoginThread)
#include "test_loginthread.moc"
