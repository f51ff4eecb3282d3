// Accounts in the engine: stored passwords, old digests, waits after failed logins, the administrator check
// read from the database and the rule that an enabled administrator always remains.
#include "engine/accounts/accounts.h"
#include "engine/base/clock.h"
#include "engine/datafile/maintenance.h"
#include "tests/enginetestutil.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QtTest>

namespace {

// The smallest schema that opens: the tests work on the system tables, so one module with one
// field is enough. The app id gives the file name data/ac.db, which the old-database test writes
// by hand.
const char *fixture = R"({"app": {"id": "ac", "name": "账号"}, "modules": [{"id": "a", "fields": [{"k": "x"}]}]})";

// The fixed moment from which tests move the clock. The check of the first logged failure expects
// exactly this time as text.
const QDateTime start(QDate(2026, 3, 7), QTime(9, 30));

// Condenses the accounts into one text, so that a before and after comparison shows any change of
// id, login, role or status. IFNULL is needed because a NULL would make the account's whole entry
// NULL and drop it. Names and passwords are not part of it.
QString usersState()
{
    return scalar(
        QStringLiteral("SELECT group_concat(id||':'||f_user||':'||IFNULL(f_role,'')||':'||IFNULL(f_status,''),"
                       "' ') FROM (SELECT * FROM sys_users ORDER BY id)"));
}

// Adds an account straight into the table, past the engine's checks and its log, and returns its
// id. A new database already has two accounts, so the first one added gets id 3, a number that
// several tests rely on.
int addUser(const QString &login, const QString &role, const QString &status)
{
    execSql(QStringLiteral("INSERT INTO sys_users(f_user,f_name,f_pwd,f_role,f_status) VALUES(%1,%1,%2,%3,%4)")
                .arg(q(login), q(hashPassword(QStringLiteral("secret1"))), q(role), q(status)));
    return countSql(QStringLiteral("SELECT id FROM sys_users WHERE f_user=%1").arg(q(login)));
}

} // namespace

// Every test starts at the same fixed time, with a new database in its own folder and the
// administrator, account 1, as the session. Tests then change accounts through the engine or
// directly by SQL, and check the outcome, the stored rows and the log together.
class TestAccounts : public QObject
{
    Q_OBJECT
    QScopedPointer<QTemporaryDir> dir;

private slots:
    void init()
    {
        // Set before the database opens, so that whatever the start records already carries the
        // fixed time.
        setNowForTests(start);
        dir.reset(new QTemporaryDir);
        testutil::useSchema(fixture);
        testutil::openDatabase(*dir);
        // Account 1 is the administrator a new database starts with. Tests that act on "oneself"
        // use target 1 and count on this session.
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        setSessionEndedHook({});
    }

    // The clock and the hook are set through global functions and would otherwise stay in force
    // after the test.
    void cleanup()
    {
        setNowForTests(QDateTime());
        setSessionEndedHook({});
    }

    // The expected value also sets the key length. The first two keys have 64 bytes and need two
    // blocks of SHA-256 output, so a mistake in the block counter shows there; the last has 32
    // bytes and needs one block.
    void pbkdf2MatchesPublishedVectors_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<int>("iterations");
        QTest::addColumn<QByteArray>("hex");
        QTest::newRow("passwd/salt, 1") << QByteArray("passwd") << QByteArray("salt") << 1
                                        << QByteArray(
                                               "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                                               "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
        QTest::newRow("Password/NaCl, 80000")
            << QByteArray("Password") << QByteArray("NaCl") << 80000
            << QByteArray("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
                          "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
        QTest::newRow("password/salt, 4096, 32 bytes")
            << QByteArray("password") << QByteArray("salt") << 4096
            << QByteArray("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
    }

    void pbkdf2MatchesPublishedVectors()
    {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, salt);
        QFETCH(int, iterations);
        QFETCH(QByteArray, hex);
        // Two hex digits make one byte, so 128 digits ask for a key of 64 bytes.
        QCOMPARE(pbkdf2Sha256(password, salt, iterations, int(hex.size() / 2)).toHex(), hex);
    }

    void storedFormIsSaltedAndSelfDescribing()
    {
        // The tests hash at a cheap cost to stay quick. The switch is turned off just long enough
        // to read the real cost, and no password is hashed at it.
        setCheapPasswordHashingForTests(false);
        const PasswordCost real = passwordCost();
        setCheapPasswordHashingForTests(true);
        // 64 shifted left by 20 is 67108864 bytes, or 64 MiB.
        QVERIFY2(real.passes >= 3 && real.memoryBytes >= (size_t(64) << 20), "the real cost must make guessing slow");

        // The same password is hashed twice. The texts must differ because of their random salts,
        // yet both have to accept the password below.
        const QString a = hashPassword(QStringLiteral("580917"));
        const QString b = hashPassword(QStringLiteral("580917"));
        QVERIFY(a != b);
        const QStringList parts = a.split(QLatin1Char('$'));
        // The text begins with a dollar sign, so the first part is empty: then come scheme,
        // version, cost, salt and key, six in all.
        QCOMPARE(parts.size(), 6);
        QCOMPARE(parts.at(1), QStringLiteral("argon2id"));
        QCOMPARE(parts.at(2), QStringLiteral("v=19"));
        // This is the cheap cost, so the line also shows that the test switch is on again.
        QCOMPARE(parts.at(3), QStringLiteral("m=8,t=1,p=1"));
        QVERIFY(verifyPassword(QStringLiteral("580917"), a));
        QVERIFY(verifyPassword(QStringLiteral("580917"), b));
        QVERIFY(!verifyPassword(QStringLiteral("580918"), a));
        // A space at the end makes it another password; nothing is trimmed before the check.
        QVERIFY(!verifyPassword(QStringLiteral("580917 "), a));
        // The old unsalted digest must not be carried inside the new text, where it would undo the
        // salt.
        QVERIFY(!a.contains(sha256(QStringLiteral("580917"))));
        QVERIFY(!passwordNeedsUpgrade(a));
        // A text stored at another cost still checks at its own, and is replaced at the next login.
        setCheapPasswordHashingForTests(false);
        // The cost has to be read from the stored text and not from the current setting; otherwise
        // a change of cost would lock out every account stored before it.
        QVERIFY(verifyPassword(QStringLiteral("580917"), a));
        QVERIFY(passwordNeedsUpgrade(a));
        // The switch is global, so it has to be back on before the next test hashes a password.
        setCheapPasswordHashingForTests(true);
    }

    // Starts from a text in the salted PBKDF2 form and spoils one thing at a time. The four parts
    // between dollar signs are scheme, rounds, salt and key, at positions 0 to 3.
    void damagedStoredTextsNeverMatch_data()
    {
        QTest::addColumn<QString>("stored");
        const QString good = testutil::pbkdf2Text(QStringLiteral("pw"), 1000);
        const QStringList p = good.split(QLatin1Char('$'));
        // Works on a copy, so each case differs from the good text in a single part and a refusal
        // can come from that part alone.
        auto with = [&p](int i, const QString &v) {
            QStringList c = p;
            c[i] = v;
            return c.join(QLatin1Char('$'));
        };
        QTest::newRow("empty") << QString();
        QTest::newRow("other scheme") << with(0, QStringLiteral("pbkdf2-sha1"));
        QTest::newRow("zero rounds") << with(1, QStringLiteral("0"));
        // Has to be refused by looking at the number; calculating that many rounds would hold up
        // the login for a very long time.
        QTest::newRow("absurd rounds") << with(1, QStringLiteral("999999999"));
        // Read as a floating-point number this is 1000, the true count, so a lenient reading would
        // accept the password.
        QTest::newRow("rounds not a number") << with(1, QStringLiteral("1e3"));
        QTest::newRow("salt not base64") << with(2, QStringLiteral("!!!!"));
        // Four base64 characters give just three bytes. A check that compared no more than the
        // stored length would settle for very little.
        QTest::newRow("key cut short") << with(3, QStringLiteral("AAAA"));
        // The first four parts are still right, so reading them and ignoring the rest would accept
        // the password.
        QTest::newRow("extra part") << good + QStringLiteral("$x");
        QTest::newRow("upper-case old digest") << sha256(QStringLiteral("pw")).toUpper();
        // The stored text equals the typed password; a direct comparison must not count as a
        // match.
        QTest::newRow("plain text") << QStringLiteral("pw");
    }

    void damagedStoredTextsNeverMatch()
    {
        QFETCH(QString, stored);
        QVERIFY(!verifyPassword(QStringLiteral("pw"), stored));
    }

    // Builds an old database by hand, opens it with the engine and follows both accounts through
    // their logins. A digest can be replaced only at a successful login, as that is when the
    // password itself is known.
    void oldDigestsLogInOnceAndAreReplaced()
    {
        if (!testutil::testServer().isEmpty())
            QSKIP("the file's permissions: a server shop has no file");
        // A database as older versions left it: plain SHA-256 digests, readable by everyone.
        testutil::closeDatabase();
        QTemporaryDir old;
        QDir(old.path()).mkpath(QStringLiteral("data"));
        {
            // A connection with its own name keeps this work apart from the engine's. The
            // surrounding block ends the life of db and query, which removeDatabase requires: Qt
            // warns when a connection is still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
            db.setDatabaseName(old.path() + QStringLiteral("/data/ac.db"));
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec(QStringLiteral(
                "CREATE TABLE sys_users(id INTEGER PRIMARY KEY AUTOINCREMENT, f_user TEXT UNIQUE, f_name TEXT, "
                "f_pwd TEXT, f_role TEXT, f_phone TEXT, f_status TEXT DEFAULT '启用', f_ctime TEXT)")));
            // The other system tables every version made at its first start; such a file has no mark yet.
            for (const char *table : {"sys_logs(id INTEGER PRIMARY KEY AUTOINCREMENT, f_time TEXT, f_user TEXT, "
                                      "f_role TEXT, f_action TEXT, f_detail TEXT)",
                                      "sys_config(f_key TEXT PRIMARY KEY, f_val TEXT)",
                                      "sys_dict(id INTEGER PRIMARY KEY AUTOINCREMENT, f_type TEXT, f_val TEXT, "
                                      "f_note TEXT)",
                                      "sys_notes(id INTEGER PRIMARY KEY AUTOINCREMENT, f_time TEXT, f_user TEXT, "
                                      "f_text TEXT, f_done INTEGER DEFAULT 0)"})
                QVERIFY(query.exec(QStringLiteral("CREATE TABLE ") + QLatin1String(table)));
            QVERIFY(query.exec(QStringLiteral("INSERT INTO sys_users(f_user,f_name,f_pwd,f_role,f_status) VALUES"
                                              "('admin','系统管理员','%1','管理员','启用'),"
                                              "('user','收银员','%2','收银员','启用')")
                                   .arg(sha256(QStringLiteral("temp4729")), sha256(QStringLiteral("580917")))));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
        // Gives group and others read access, so that the later check has something to take away.
        QFile::setPermissions(old.path() + QStringLiteral("/data/ac.db"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        testutil::openDatabase(old);
        // Still the two accounts from the file: the start must not add its initial accounts to a
        // database that has its own.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_users")), 2);
#ifndef Q_OS_WIN
        // Opening the old file takes away the others' read access.
        QCOMPARE(int(QFileInfo(databasePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther)), 0);
#endif

        const QString userDigest = sha256(QStringLiteral("580917"));
        // A wrong password must leave the stored digest alone, or the next right login would fail.
        // One failure brings no wait yet.
        QCOMPARE(attemptLogin(QStringLiteral("admin"), QStringLiteral("wrong")).outcome, LoginResult::WrongPassword);
        QCOMPARE(scalar(QStringLiteral("SELECT f_pwd FROM sys_users WHERE f_user='admin'")),
                 sha256(QStringLiteral("temp4729")));

        QCOMPARE(attemptLogin(QStringLiteral("admin"), QStringLiteral("temp4729")).outcome, LoginResult::Success);
        const QString upgraded = scalar(QStringLiteral("SELECT f_pwd FROM sys_users WHERE f_user='admin'"));
        QVERIFY2(upgraded.startsWith(QStringLiteral("$argon2id$")), qPrintable(upgraded));
        QVERIFY(!isLegacyDigest(upgraded));
        // The new form keeps working; the account that has not logged in keeps its old digest until it does.
        QCOMPARE(attemptLogin(QStringLiteral("admin"), QStringLiteral("temp4729")).outcome, LoginResult::Success);
        // A new hash would have a new salt, so an unchanged text proves that the second login did
        // not store the password again.
        QCOMPARE(scalar(QStringLiteral("SELECT f_pwd FROM sys_users WHERE f_user='admin'")), upgraded);
        QCOMPARE(scalar(QStringLiteral("SELECT f_pwd FROM sys_users WHERE f_user='user'")), userDigest);
        QCOMPARE(attemptLogin(QStringLiteral("user"), QStringLiteral("580917")).outcome, LoginResult::Success);
        QVERIFY(!isLegacyDigest(scalar(QStringLiteral("SELECT f_pwd FROM sys_users WHERE f_user='user'"))));
        QCOMPARE(CUR_USER().value(QStringLiteral("role")).toString(), QStringLiteral("收银员"));
        // The folder is deleted when the function ends, so the database in it is closed first.
        testutil::closeDatabase();
    }

    void newFilesAreOwnerOnly()
    {
        if (!testutil::testServer().isEmpty())
            QSKIP("the file's permissions: a server shop has no file");
#ifdef Q_OS_WIN
        QSKIP("Windows files have no group and other modes; the data folder takes its rights from the user's profile");
#endif
        // All the bits for group and others; a comparison with zero then covers the six of them at
        // once.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                          QFile::WriteOther | QFile::ExeOther;
        const QFileInfo folder(DATA_DIR());
        QCOMPARE(int(folder.permissions() & others), 0);
        // The owner needs the execute bit as well, since without it a folder cannot be entered.
        QVERIFY(folder.permissions().testFlags(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // In write-ahead mode the newest changes stand in the -wal file before they reach the
        // database, so the side files need the same protection.
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            const QFileInfo file(databasePath() + suffix);
            // Checked first, because a file that does not exist shows no permission bits and would
            // pass the next line.
            QVERIFY2(file.exists(), qPrintable(file.fileName()));
            QCOMPARE(int(file.permissions() & others), 0);
        }
    }

    void restoredFileIsOwnerOnlyToo()
    {
        if (!testutil::testServer().isEmpty())
            QSKIP("restores a backup file: a server shop has no file");
#ifdef Q_OS_WIN
        QSKIP("Windows files have no group and other modes; the data folder takes its rights from the user's profile");
#endif
        const QString backup = dir->path() + QStringLiteral("/copy.db");
        QVERIFY(backupDatabase(backup));
        // A backup carried over on a stick or from another user is readable by everyone.
        QVERIFY(
            QFile::setPermissions(backup, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        QCOMPARE(int(restoreDatabaseFrom(backup)), int(RestoreResult::Restored));
        // Copying a file can bring its permissions along, so the restored database must get its
        // own instead of keeping those of the backup.
        QCOMPARE(int(QFileInfo(databasePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther)), 0);
    }

    // From the fifth failure the wait is 5 seconds and doubles with each further one, up to 300.
    // Ten failures give 5 * 32 = 160; eleven would give 320 and are cut to 300. The two large
    // counts make sure that the doubling stops before the number overflows.
    void waitGrowsAfterFiveFailures_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("seconds");
        QTest::newRow("4") << 4 << 0;
        QTest::newRow("5") << 5 << 5;
        QTest::newRow("6") << 6 << 10;
        QTest::newRow("7") << 7 << 20;
        QTest::newRow("10") << 10 << 160;
        QTest::newRow("11") << 11 << 300;
        QTest::newRow("300") << 300 << 300;
        QTest::newRow("huge") << 100000 << 300;
    }

    void waitGrowsAfterFiveFailures()
    {
        QFETCH(int, failures);
        QFETCH(int, seconds);
        QCOMPARE(waitAfterFailures(failures), seconds);
    }

    // Moves the clock by hand through a whole series of failures. Four wrong tries a second apart
    // bring it to 09:30:04, the fifth starts a wait until 09:30:09, and the sixth, made at that
    // moment, starts one until 09:30:19.
    void failedLoginsWaitWithTheClock()
    {
        const QString right = initialAdminPassword();
        for (int i = 1; i <= 4; ++i) {
            const LoginResult r = attemptLogin(QStringLiteral("admin"), QStringLiteral("guess%1").arg(i));
            QCOMPARE(r.outcome, LoginResult::WrongPassword);
            QCOMPARE(r.failures, i);
            QCOMPARE(r.waitSeconds, 0);
            // The clock stands still unless the test moves it, so all the waits below can be
            // worked out exactly.
            setNowForTests(nowTime().addSecs(1));
        }
        LoginResult r = attemptLogin(QStringLiteral("admin"), QStringLiteral("guess5"));
        QCOMPARE(r.outcome, LoginResult::WrongPassword);
        QCOMPARE(r.failures, 5);
        QCOMPARE(r.waitSeconds, 5);

        // During the wait even the right password is not looked at, and the attempt is not counted.
        setNowForTests(nowTime().addSecs(4));
        // The session is emptied so that the check below can tell that the refused attempt logged
        // nobody in.
        CUR_USER() = QJsonObject();
        r = attemptLogin(QStringLiteral("admin"), right);
        QCOMPARE(r.outcome, LoginResult::Waiting);
        QCOMPARE(r.waitSeconds, 1);
        QCOMPARE(loginFailures(QStringLiteral("admin")), 5);
        QVERIFY(CUR_USER().isEmpty());
        // Another account is not held up.
        QCOMPARE(attemptLogin(QStringLiteral("user"), initialCashierPassword()).outcome, LoginResult::Success);

        setNowForTests(nowTime().addSecs(1));
        // The count went on from five, so this is the sixth failure and doubles the wait.
        r = attemptLogin(QStringLiteral("admin"), QStringLiteral("guess6"));
        QCOMPARE(r.outcome, LoginResult::WrongPassword);
        QCOMPARE(r.waitSeconds, 10);
        setNowForTests(nowTime().addSecs(9));
        QCOMPARE(loginWaitSeconds(QStringLiteral("admin")), 1);
        setNowForTests(nowTime().addSecs(1));
        QCOMPARE(attemptLogin(QStringLiteral("admin"), right).outcome, LoginResult::Success);
        QCOMPARE(loginFailures(QStringLiteral("admin")), 0);
        // The success cleared the count, so this failure is the first of a new series and brings
        // no wait.
        QCOMPARE(attemptLogin(QStringLiteral("admin"), QStringLiteral("again")).waitSeconds, 0);

        // Every failure was logged under the name with its time; no typed password appears anywhere.
        const QList<QJsonObject> logs = queryRows(QStringLiteral("SELECT * FROM sys_logs WHERE f_action='登录失败'"));
        // Four, then the fifth, the sixth and the one after the successful login make seven. The
        // attempt refused during the wait left no entry.
        QCOMPARE(logs.size(), 7);
        QCOMPARE(logs.first().value(QStringLiteral("f_user")).toString(), QStringLiteral("admin"));
        QCOMPARE(logs.first().value(QStringLiteral("f_time")).toString(), QStringLiteral("2026-03-07 09:30:00"));
        const QString all = scalar(QStringLiteral("SELECT group_concat(f_time||f_user||f_role||f_action||f_detail) "
                                                  "FROM sys_logs"));
        // The six guesses share this beginning, so one search covers them all.
        QVERIFY(!all.contains(QStringLiteral("guess")));
        QVERIFY(!all.contains(right));
    }

    void failuresCountAfterRestoringAnOlderFile()
    {
        // A file from before the failure table, restored while the program runs.
        QVERIFY(execSql(QStringLiteral("DROP TABLE sys_login_fails")));
        // The table has to be made again when it is needed; if the failures could not be stored,
        // the count would stay at zero and no wait would ever begin.
        for (int i = 0; i < 5; ++i)
            attemptLogin(QStringLiteral("admin"), QStringLiteral("x"));
        QCOMPARE(loginWaitSeconds(QStringLiteral("admin")), 5);
        QCOMPARE(testutil::logCount(QStringLiteral("登录失败")), 5);
    }

    // Failures are counted under the typed name, whether or not there is such an account, so an
    // unknown name meets the same wait as a real one.
    void unknownNamesAndClockChanges()
    {
        for (int i = 0; i < 5; ++i)
            QCOMPARE(attemptLogin(QStringLiteral("nobody"), QStringLiteral("x")).outcome, LoginResult::UnknownAccount);
        QCOMPARE(loginWaitSeconds(QStringLiteral("nobody")), 5);
        QCOMPARE(attemptLogin(QStringLiteral("nobody"), QStringLiteral("x")).outcome, LoginResult::Waiting);
        // A clock set back does not hold the name until it catches up.
        setNowForTests(start.addSecs(-3600));
        // The last failure now lies an hour ahead of the clock. Simply subtracting the times would
        // leave 3605 seconds to wait.
        QCOMPARE(loginWaitSeconds(QStringLiteral("nobody")), 0);
    }

    // The statements name id 3, the account the test adds. A lost role gives NotAdmin and leaves
    // the session standing, while a disabled or deleted account gives Gone, which ends it.
    void adminStateIsReadAtTheMoment_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("state");
        QTest::newRow("unchanged") << QString() << int(AdminState::Admin);
        QTest::newRow("demoted") << QStringLiteral("UPDATE sys_users SET f_role='店长' WHERE id=3")
                                 << int(AdminState::NotAdmin);
        QTest::newRow("role NULL") << QStringLiteral("UPDATE sys_users SET f_role=NULL WHERE id=3")
                                   << int(AdminState::NotAdmin);
        QTest::newRow("disabled") << QStringLiteral("UPDATE sys_users SET f_status='停用' WHERE id=3")
                                  << int(AdminState::Gone);
        QTest::newRow("deleted") << QStringLiteral("DELETE FROM sys_users WHERE id=3") << int(AdminState::Gone);
    }

    void adminStateIsReadAtTheMoment()
    {
        QFETCH(QString, change);
        QFETCH(int, state);
        QCOMPARE(addUser(QStringLiteral("boss"), QStringLiteral("管理员"), QStringLiteral("启用")), 3);
        // The session keeps claiming the administrator's role while the row changes beneath it, so
        // the right answer can come only from the database.
        testutil::loginAs(3, QStringLiteral("boss"), QStringLiteral("boss"), QStringLiteral("管理员"));
        if (!change.isEmpty())
            QVERIFY(execSql(change));
        QCOMPARE(int(currentAdminState()), state);
        // The text passed in is what the user reads if the role is missing. For an account that is
        // gone the message is about the login instead.
        const Outcome allowed = adminCheck(QStringLiteral("仅管理员可清空日志"));
        QCOMPARE(allowed.ok(), state == int(AdminState::Admin));
        QCOMPARE(allowed.sessionGone, state == int(AdminState::Gone));
        if (state == int(AdminState::NotAdmin)) {
            QCOMPARE(allowed.title, QStringLiteral("权限不足"));
            QCOMPARE(allowed.text, QStringLiteral("仅管理员可清空日志"));
        } else if (state == int(AdminState::Gone)) {
            QCOMPARE(allowed.title, QStringLiteral("登录已失效"));
        }
        // Nobody logged in has no rights.
        CUR_USER() = QJsonObject();
        // An empty session counts as lacking the right, not as Gone, since there is no login that
        // could have ended.
        QCOMPARE(int(currentAdminState()), int(AdminState::NotAdmin));
    }

    void lastEnabledAdministratorStays_data()
    {
        // Accounts: 1 admin (logged in), 2 cashier, plus `others`: "A" an enabled administrator (id 3),
        // "D" a disabled administrator (id 3). `target` 1 is oneself, 3 the other administrator.
        QTest::addColumn<QString>("others");
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<bool>("sessionEnds");
        // Title of the refusal that protects the last enabled administrator. Deleting oneself has
        // a title of its own and is refused even when another administrator could take over.
        const QString last = QStringLiteral("操作被拒绝");
        QTest::newRow("disable self, alone") << ""
                                             << "toggle" << 1 << last << false;
        QTest::newRow("disable self, other disabled") << "D"
                                                      << "toggle" << 1 << last << false;
        // The one case that ends the session: the own account is disabled, which is allowed
        // because another enabled administrator remains. Giving oneself another role keeps the
        // login.
        QTest::newRow("disable self, other enabled") << "A"
                                                     << "toggle" << 1 << "" << true;
        QTest::newRow("disable other") << "A"
                                       << "toggle" << 3 << "" << false;
        // The same operation works both ways: on a disabled account it enables it.
        QTest::newRow("enable other") << "D"
                                      << "toggle" << 3 << "" << false;
        QTest::newRow("disable cashier") << ""
                                         << "toggle" << 2 << "" << false;
        QTest::newRow("re-role self, alone") << ""
                                             << "role" << 1 << last << false;
        QTest::newRow("re-role self, other disabled") << "D"
                                                      << "role" << 1 << last << false;
        QTest::newRow("re-role self, other enabled") << "A"
                                                     << "role" << 1 << "" << false;
        QTest::newRow("re-role other") << "A"
                                       << "role" << 3 << "" << false;
        QTest::newRow("re-role disabled other") << "D"
                                                << "role" << 3 << "" << false;
        QTest::newRow("delete self, alone") << ""
                                            << "delete" << 1 << QStringLiteral("不允许") << false;
        QTest::newRow("delete self, other enabled") << "A"
                                                    << "delete" << 1 << QStringLiteral("不允许") << false;
        QTest::newRow("delete other") << "A"
                                      << "delete" << 3 << "" << false;
        QTest::newRow("delete disabled other") << "D"
                                               << "delete" << 3 << "" << false;
    }

    // Sets up the accounts for the row, runs one operation and checks that it took effect
    // completely or not at all, in the accounts as well as in the log.
    void lastEnabledAdministratorStays()
    {
        QFETCH(QString, others);
        QFETCH(QString, op);
        QFETCH(int, target);
        QFETCH(QString, refusal);
        QFETCH(bool, sessionEnds);
        if (others == QStringLiteral("A"))
            addUser(QStringLiteral("second"), QStringLiteral("管理员"), QStringLiteral("启用"));
        else if (others == QStringLiteral("D"))
            addUser(QStringLiteral("second"), QStringLiteral("管理员"), QStringLiteral("停用"));
        // Taken after the extra account is added, so the comparison shows the operation's effect
        // alone.
        const QString before = usersState();
        const int logsBefore = countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs"));
        Outcome done;
        if (op == QStringLiteral("toggle"))
            done = toggleAccountStatus(target);
        else if (op == QStringLiteral("role"))
            done = setAccountRole(target, QStringLiteral("店长"));
        else
            done = deleteAccount(target);

        QCOMPARE(done.ok(), refusal.isEmpty());
        if (!refusal.isEmpty()) {
            QCOMPARE(int(done.kind), int(Outcome::Refused));
            QCOMPARE(done.title, refusal);
            if (refusal == QStringLiteral("操作被拒绝"))
                QCOMPARE(done.text, QStringLiteral("系统至少需要保留一个启用的管理员账号"));
            QCOMPARE(usersState(), before);
            // A refusal writes no log entry, while a completed operation adds exactly one.
            QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs")), logsBefore);
        } else {
            QVERIFY(usersState() != before);
            QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs")), logsBefore + 1);
        }
        QCOMPARE(done.sessionGone, sessionEnds);
        // Whatever happened, someone can still administer.
        QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_users WHERE f_role='管理员' AND f_status='启用'")) >=
                1);
    }

    void disabledAdministratorCannotDisableTheOther()
    {
        // Two administrators; A disables B while B is still logged in elsewhere; B then tries to disable A.
        const int b = addUser(QStringLiteral("second"), QStringLiteral("管理员"), QStringLiteral("启用"));
        QVERIFY(toggleAccountStatus(b).ok());
        // The session still says administrator although the row is already disabled, as on a
        // second computer that has not noticed the change.
        testutil::loginAs(b, QStringLiteral("second"), QStringLiteral("second"), QStringLiteral("管理员"));
        const Outcome refused = toggleAccountStatus(1);
        QCOMPARE(int(refused.kind), int(Outcome::Refused));
        // The refusal must come from the state of B's own account. The rule about the last
        // administrator would also keep A enabled, but it would not end B's session.
        QVERIFY(refused.sessionGone);
        QCOMPARE(refused.title, QStringLiteral("登录已失效"));
        QCOMPARE(scalar(QStringLiteral("SELECT f_status FROM sys_users WHERE id=1")), QStringLiteral("启用"));
    }

    // Follows the notice about an initial password as the password changes. A refused change must
    // alter nothing, and a successful one is stored and logged once.
    void passwordsChangeInOneStepWithTheirLog()
    {
        QCOMPARE(attemptLogin(QStringLiteral("admin"), initialAdminPassword()).outcome, LoginResult::Success);
        QVERIFY(currentPasswordIsInitial());
        QVERIFY(checkOwnPassword(initialAdminPassword()));
        // Too short, so it is refused. The next line shows that the old password stays in force,
        // and the log count further down that the attempt left no entry.
        QVERIFY(!changeOwnPassword(QStringLiteral("short")));
        QVERIFY(currentPasswordIsInitial());
        QVERIFY(changeOwnPassword(QStringLiteral("n3w-secret")));
        QVERIFY(!currentPasswordIsInitial());
        QVERIFY(checkOwnPassword(QStringLiteral("n3w-secret")));
        QVERIFY(!checkOwnPassword(initialAdminPassword()));
        QCOMPARE(testutil::logCount(QStringLiteral("修改密码")), 1);
        // An administrator resetting their own password back to an initial one gets the notice back.
        QVERIFY(resetAccountPassword(1, initialCashierPassword()).ok());
        QVERIFY(currentPasswordIsInitial());
        QCOMPARE(attemptLogin(QStringLiteral("user"), initialCashierPassword()).outcome, LoginResult::Success);
        QVERIFY(currentPasswordIsInitial());
    }
};

QTEST_MAIN(TestAccounts)
#include "test_accounts.moc"
