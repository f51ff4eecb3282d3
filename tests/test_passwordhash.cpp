// Argon2id through libsodium: the library's own vectors, stored texts whose cost would stall a login, and
// every older stored form upgraded at the next login, also when the login runs in its steps.
#include "engine/accounts/accounts.h"
#include "tests/enginetestutil.h"

#include <QtTest>
#include <sodium.h>

namespace {

// The tests touch none of this module's data. They rely on the sys_users table and its admin row,
// which are there once openDatabase has run.
const char *fixture = R"({"app": {"id": "ph", "name": "密码"}, "modules": [{"id": "a", "fields": [{"k": "x"}]}]})";

// Reads the column directly, so a test sees whether a login has rewritten it.
QString storedOf(const QString &login)
{
    return scalar(QStringLiteral("SELECT f_pwd FROM sys_users WHERE f_user=%1").arg(q(login)));
}

// Writes the text as given, without hashing, which is how an old form or another user's change
// gets in. A failing QVERIFY leaves only this helper; the calling test goes on, though it is
// marked as failed.
void setStored(const QString &login, const QString &stored)
{
    QVERIFY(execBound(QStringLiteral("UPDATE sys_users SET f_pwd=? WHERE f_user=?"), {stored, login}));
}

} // namespace

// Checks password texts directly and through whole logins. Every test and every data row gets a
// directory and database of its own, since the tests overwrite admin's password and wrong attempts
// add up to a wait that would block the next login. Logins run either through attemptLogin or in
// its three steps, beginLogin, checkLoginPassword and finishLogin, with room for a change between
// them.
class TestPasswordHash : public QObject
{
    Q_OBJECT
    QScopedPointer<QTemporaryDir> dir;

private slots:
    void init()
    {
        dir.reset(new QTemporaryDir);
        testutil::useSchema(fixture);
        testutil::openDatabase(*dir);
        // The current user is global state and would otherwise carry over from the test before.
        CUR_USER() = QJsonObject();
    }

    void cleanup()
    {
        // The hook holds a reference to a counter local to its test, which no longer exists here,
        // so it is taken off before another password can be checked.
        setPasswordCheckHookForTests({});
        testutil::closeDatabase();
    }

    void libraryMatchesItsPublishedVectors()
    {
        // libsodium answers 0 at the first call, 1 when it is already set up and -1 on failure.
        QVERIFY(sodium_init() >= 0);
        const QByteArray password = QByteArray::fromHex(
            "a347ae92bce9f80f6f595a4480fc9c2fe7e7d7148d371e9487d75f5c23008ffae065577a928febd9b1973a5a95073acdbeb6a030"
            "cfc0d79caa2dc5cd011cef02c08da232d76d52dfbca38ca8dcbd665b17d1665f7cf5fe59772ec909733b24de97d6f58d220b20c6"
            "0d7c07ec1fd93c52c31020300c6c1facd77937a597c7a6");
        // crypto_pwhash reads a salt of fixed length, 16 bytes; the rest of this one is not used.
        const QByteArray salt = QByteArray::fromHex("5541fbc995d5c197ba290346d2c559dedf405cf97e5f95482143202f9e74f5c2");
        QByteArray out(155, '\0');
        // The output length must match the buffer's 155 bytes. The last two numbers are five
        // passes and the memory in bytes, unlike the m= of a stored text, which counts KiB.
        QCOMPARE(crypto_pwhash(reinterpret_cast<unsigned char *>(out.data()), 155, password.constData(), 127,
                               reinterpret_cast<const unsigned char *>(salt.constData()), 5, 7256678,
                               crypto_pwhash_ALG_ARGON2ID13),
                 0);
        QCOMPARE(out.toHex(),
                 QByteArray("18acec5d6507739f203d1f5d9f1d862f7c2cdac4f19d2bdff64487e60d969e3ced615337b9eec6ac4461c6ca07"
                            "f0939741e57c24d0005c7ea171a0ee1e7348249d135b38f222e4dad7b9a033ed83f5ca27277393e316582033c7"
                            "4affe2566a2bea47f91f0fd9fe49ece7e1f79f3ad6e9b23e0277c8ecc4b313225748dd2a80f5679534a0700e24"
                            "6a79a49b3f74eb89ec6205fe1eeb941c73b1fcf1"));
        // A stored text of the library's tests, checked through our own reader.
        const QString vector = QStringLiteral(
            "$argon2id$v=19$m=4882,t=2,p=1$bA81arsiXysd3WbTRzmEOw$Nm8QBM+7RH1DXo9rvp5cwKEOOOfD2g6JuxlXihoNcpE");
        // The text carries a cost of m=4882 and t=2, not the m=8 and t=1 these tests hash with, so
        // a match shows that the cost is taken from the text.
        QVERIFY(verifyPassword(QString(), vector));
        QVERIFY(!verifyPassword(QStringLiteral("x"), vector));
    }

    void storedTextsThatWouldStallNeverMatch_data()
    {
        QTest::addColumn<QString>("stored");
        // Salt and key are those of the vector that does match, so in the rows using them the
        // refusal comes from the altered front part.
        const QString key = QStringLiteral("$bA81arsiXysd3WbTRzmEOw$Nm8QBM+7RH1DXo9rvp5cwKEOOOfD2g6JuxlXihoNcpE");
        // 16777216 KiB are 16 GiB.
        QTest::newRow("sixteen GiB") << QStringLiteral("$argon2id$v=19$m=16777216,t=2,p=1") + key;
        QTest::newRow("a thousand passes") << QStringLiteral("$argon2id$v=19$m=4882,t=1000,p=1") + key;
        // The key begins with its own $, so an empty part stands where the cost belongs.
        QTest::newRow("no cost") << QStringLiteral("$argon2id$v=19$") + key;
        QTest::newRow("cost not a number") << QStringLiteral("$argon2id$v=19$m=lots,t=2,p=1") + key;
        QTest::newRow("argon2i") << QStringLiteral("$argon2i$v=19$m=4882,t=2,p=1") + key;
        QTest::newRow("key cut") << QStringLiteral("$argon2id$v=19$m=4882,t=2,p=1$bA81arsiXysd3WbTRzmEOw$Nm8Q");
    }

    void storedTextsThatWouldStallNeverMatch()
    {
        QFETCH(QString, stored);
        QVERIFY(!verifyPassword(QString(), stored));
        // An unreadable or too costly text also counts as due for upgrade, not as current.
        QVERIFY(passwordNeedsUpgrade(stored));
    }

    void olderFormsUpgradeAtTheNextLogin_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("SHA-256 digest") << sha256(QStringLiteral("temp4729"));
        QTest::newRow("PBKDF2") << testutil::pbkdf2Text(QStringLiteral("temp4729"), 1200);
        // Only this one hash is made at the full cost. The switch has to go back before the test
        // body runs, which expects upgraded texts at the cheap cost.
        setCheapPasswordHashingForTests(false);
        const QString dear = hashPassword(QStringLiteral("temp4729"));
        setCheapPasswordHashingForTests(true);
        QTest::newRow("Argon2id at another cost") << dear;
    }

    void olderFormsUpgradeAtTheNextLogin()
    {
        QFETCH(QString, stored);
        setStored(QStringLiteral("admin"), stored);
        // One digit is off. A failed login must leave the old form as it is, because an upgrade
        // hashes the password typed in.
        QCOMPARE(attemptLogin(QStringLiteral("admin"), QStringLiteral("temp4728")).outcome, LoginResult::WrongPassword);
        QCOMPARE(storedOf(QStringLiteral("admin")), stored);
        QCOMPARE(attemptLogin(QStringLiteral("admin"), QStringLiteral("temp4729")).outcome, LoginResult::Success);
        const QString upgraded = storedOf(QStringLiteral("admin"));
        QVERIFY2(upgraded.startsWith(QStringLiteral("$argon2id$v=19$m=8,t=1,p=1$")), qPrintable(upgraded));
        QVERIFY(!passwordNeedsUpgrade(upgraded));
        QCOMPARE(attemptLogin(QStringLiteral("admin"), QStringLiteral("temp4729")).outcome, LoginResult::Success);
        // A new hash would get a new salt and so a different text; equality shows that the second
        // login did not hash again.
        QCOMPARE(storedOf(QStringLiteral("admin")), upgraded);
    }

    // Plays a password change that lands between reading the stored text and finishing the login.
    void passwordChangedDuringTheCheckIsKept()
    {
        setStored(QStringLiteral("admin"), testutil::pbkdf2Text(QStringLiteral("temp4729"), 1000));
        const LoginStart start = beginLogin(QStringLiteral("admin"));
        QVERIFY(!start.decided);
        const QString changed = hashPassword(QStringLiteral("newpass1"));
        setStored(QStringLiteral("admin"), changed);
        // The check uses the text read at the start, so the old password still matches although
        // the database already holds the new one.
        const bool matched = checkLoginPassword(QStringLiteral("temp4729"), start.stored);
        QVERIFY(matched);
        // The PBKDF2 text was due for an upgrade. Writing it now would put temp4729 back over
        // newpass1, so the login succeeds and the newer text stays.
        QCOMPARE(finishLogin(QStringLiteral("admin"), QStringLiteral("temp4729"), start, matched).outcome,
                 LoginResult::Success);
        QCOMPARE(storedOf(QStringLiteral("admin")), changed);
    }

    void unknownNamesAndWaitsAreAnsweredWithoutACheck()
    {
        int checks = 0;
        setPasswordCheckHookForTests([&checks] { ++checks; });
        const LoginStart unknown = beginLogin(QStringLiteral("nobody"));
        QVERIFY(unknown.decided);
        QCOMPARE(unknown.result.outcome, LoginResult::UnknownAccount);
        for (int i = 0; i < 5; ++i)
            attemptLogin(QStringLiteral("admin"), QStringLiteral("bad"));
        // Each of the five wrong passwords cost one check. The sixth attempt is answered with a
        // wait while the counter stays at 5, so no hashing is spent on it.
        QCOMPARE(checks, 5);
        QCOMPARE(attemptLogin(QStringLiteral("admin"), QStringLiteral("temp4729")).outcome, LoginResult::Waiting);
        QCOMPARE(checks, 5);
    }
};

QTEST_GUILESS_MAIN(TestPasswordHash)
#include "test_passwordhash.moc"
