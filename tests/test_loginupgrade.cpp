// A password stored in an older form is hashed anew at the login that matches it: off the window's thread,
// like the check itself, so that the login window never stops answering for it.
#include "engine/accounts/accounts.h"
#include "engine/base/sql.h"
#include "tests/testutil.h"
#include "ui/accounts/logindialog.h"

#include <QLineEdit>
#include <QMutex>
#include <QThread>
#include <QtTest>

// Puts an older password form into the admin's row, logs in through the dialog and checks that the
// row then holds a current hash. A hook in the hashing code notes the thread of each call, which
// shows both that hashing happened once and that it did not happen on the window's thread. The
// data rows supply the two older forms.
class TestLoginUpgrade : public QObject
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
        // The hook writes to locals of the finished test, so it may not stay installed.
        setPasswordHashHookForTests({});
        testutil::closeDatabase();
    }

    void olderFormIsHashedOffTheWindowThread_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("PBKDF2") << testutil::pbkdf2Text(initialAdminPassword(), 1000);
        // The plain digest without salt, written as 64 lowercase hex digits.
        QTest::newRow("SHA-256 digest") << QString::fromLatin1(
            QCryptographicHash::hash(initialAdminPassword().toUtf8(), QCryptographicHash::Sha256).toHex());
    }
    void olderFormIsHashedOffTheWindowThread()
    {
        QFETCH(QString, stored);
        QVERIFY(execBound(QStringLiteral("UPDATE sys_users SET f_pwd=? WHERE f_user='admin'"), {stored}));
        // Guards the premise: if the stored text already counted as current, the login would have
        // no reason to hash.
        QVERIFY(passwordNeedsUpgrade(stored));
        QMutex lock;
        QList<QThread *> hashedOn;
        // Runs on whichever thread does the hashing, hence the mutex around the list.
        setPasswordHashHookForTests([&] {
            QMutexLocker locked(&lock);
            hashedOn.append(QThread::currentThread());
        });
        LoginDialog dialog;
        dialog.show();
        dialog.findChild<QLineEdit *>(QStringLiteral("loginUser"))->setText(QStringLiteral("admin"));
        dialog.findChild<QLineEdit *>(QStringLiteral("loginPassword"))->setText(initialAdminPassword());
        testutil::ModalAnswerer answerer;
        dialog.doLogin();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(hashedOn.size(), 1);
        QVERIFY(hashedOn.first() != QThread::currentThread());
        const QString now = scalar(QStringLiteral("SELECT f_pwd FROM sys_users WHERE f_user='admin'"));
        QVERIFY(now.startsWith(QStringLiteral("$argon2id$")));
        QVERIFY(!passwordNeedsUpgrade(now));
        // The new hash must still match the same password, or the upgrade would lock the user out
        // at the next login.
        QVERIFY(verifyPassword(initialAdminPassword(), now));
        QCOMPARE(answerer.seen.size(), 0);
    }
};

QTEST_MAIN(TestLoginUpgrade)
#include "test_loginupgrade.moc"
