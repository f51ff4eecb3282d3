/*
 * Stores and checks account passwords, runs the login, reads the session's current rights and
 * applies changes to sys_users. A login passes from beginLogin, which reads the stored text or
 * decides at once, through checkLoginPassword to finishLogin, which records a failure or fills
 * CUR_USER(). The account commands call adminCheck first, then validate, then write the change and
 * its log entry through inTransaction. Between calls the code shares CUR_USER(), the failure
 * counts in sys_login_fails and a few function-local statics, such as the id of the account that
 * logged in with an initial password.
 */
#include "engine/accounts/accounts.h"

#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/base/transaction.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QtEndian>
#include <functional>
#include <sodium.h>

namespace {

const QString kOldScheme = QStringLiteral("pbkdf2-sha256");
const QString kArgonPrefix = QStringLiteral("$argon2id$");
// About a quarter of a second per check on an ordinary desktop (measured in bench/bench_passwords).
constexpr unsigned long long kPasses = 5;
// 134217728 bytes, or 128 MiB. A stored text names the same amount in KiB, as m=131072, which is
// the unit of kMaxMemoryKiB.
constexpr size_t kMemoryBytes = size_t(128) << 20;
// A stored text asking for more would stall the login or exhaust the memory; it cannot be one of ours.
constexpr int kMaxIterations = 5000000;
// 1048576 KiB is 1 GiB, eight times what new hashes use. If kMemoryBytes grew past it, verifyArgon
// would refuse the texts hashPassword makes.
constexpr qint64 kMaxMemoryKiB = qint64(1) << 20;
// Must stay at or above kPasses, for the same reason.
constexpr qint64 kMaxPasses = 32;
// Failed logins are keyed and logged by the typed name; a pasted novel is cut short.
constexpr int kMaxLoggedName = 64;

// This text and kEnabled are compared with what sys_users holds, and the SQL in enabledAdmins,
// addAccount and toggleAccountStatus repeats them as literals, so they have to change together.
const QString kAdminRole = QStringLiteral("管理员");
const QString kEnabled = QStringLiteral("启用");

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    // The early return depends only on lengths. For PBKDF2 they agree, because the key is derived
    // at the stored key's length.
    if (a.size() != b.size())
        return false;
    // Every byte is compared, so the time taken does not tell how much of a guess was right.
    unsigned char diff = 0;
    // A differing bit sets a bit in diff, and later bytes cannot clear it again, so diff is 0 only
    // when all bytes match.
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

// Returns a reference to a static, so setCheapPasswordHashingForTests writes the same value that
// passwordCost reads.
bool &cheapHashing()
{
    static bool value = false;
    return value;
}

std::function<void()> &passwordCheckHook()
{
    static std::function<void()> hook;
    return hook;
}

std::function<void()> &passwordHashHook()
{
    static std::function<void()> hook;
    return hook;
}

bool sodiumReady()
{
    // sodium_init gives 0 the first time, 1 when already done and -1 on failure. The result is
    // kept for the life of the process, so a failure is not tried again.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The cost an Argon2id text names ("m=<KiB>,t=<passes>,p=<lanes>"); false when it is not of that form.
bool argonCost(const QString &stored, qint64 *memoryKiB, qint64 *passes)
{
    // "$argon2id$v=19$m=131072,t=5,p=1$salt$key" splits into six parts: the first is empty because
    // the text starts with '$', and the cost is part 3.
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 6 || !parts.at(0).isEmpty() || parts.at(1) != QLatin1String("argon2id"))
        return false;
    const QStringList cost = parts.at(3).split(QLatin1Char(','));
    if (cost.size() != 3 || !cost.at(0).startsWith(QLatin1String("m=")) || !cost.at(1).startsWith(QLatin1String("t=")))
        return false;
    // The outputs are written even when a number does not parse, so callers may use them only
    // after a true result.
    bool okM = false;
    bool okT = false;
    *memoryKiB = cost.at(0).mid(2).toLongLong(&okM);
    *passes = cost.at(1).mid(2).toLongLong(&okT);
    return okM && okT;
}

bool verifyArgon(const QByteArray &password, const QString &stored)
{
    qint64 memoryKiB = 0;
    qint64 passes = 0;
    // The order matters: argonCost fills the two values that the range tests read. A text naming
    // m=2097152 (2 GiB) is refused here, before libsodium tries to allocate it.
    if (!argonCost(stored, &memoryKiB, &passes) || memoryKiB < 1 || memoryKiB > kMaxMemoryKiB || passes < 1 ||
        passes > kMaxPasses || !sodiumReady())
        return false;
    const QByteArray text = stored.toLatin1();
    // libsodium takes salt and cost from the text itself, so texts made at another cost still
    // verify. It returns 0 on a match.
    return crypto_pwhash_str_verify(text.constData(), password.constData(),
                                    static_cast<unsigned long long>(password.size())) == 0;
}

bool verifyPbkdf2(const QByteArray &password, const QString &stored)
{
    // This form has no leading '$', so a valid text gives exactly four parts: scheme, iterations,
    // salt and key.
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts.at(0) != kOldScheme)
        return false;
    bool ok = false;
    const int iterations = parts.at(1).toInt(&ok);
    if (!ok || iterations < 1 || iterations > kMaxIterations)
        return false;
    // With this option a bad character makes the result test as false; by default Qt skips such
    // characters and would decode a damaged text to other bytes.
    const auto salt = QByteArray::fromBase64Encoding(parts.at(2).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto key = QByteArray::fromBase64Encoding(parts.at(3).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !key || salt.decoded.isEmpty() || key.decoded.size() < 16)
        return false;
    // The derived length follows the stored key, so a 32-byte key costs one block and a longer one
    // costs more.
    return sameBytes(pbkdf2Sha256(password, salt.decoded, iterations, int(key.decoded.size())), key.decoded);
}

// The account whose login used an initial password; 0 when the current one did not.
int &initialPasswordAccount()
{
    // Held in memory only and compared with the session's id, so it means something only for the
    // account now logged in.
    static int value = 0;
    return value;
}

std::function<void()> &sessionEndedHook()
{
    static std::function<void()> hook;
    return hook;
}

QString loginKey(const QString &loginName)
{
    // Each read, write and delete on sys_login_fails goes through this cut; a full name used in
    // one place would miss its own row. Names alike in their first 64 characters share one count.
    return loginName.left(kMaxLoggedName);
}

Outcome lastAdminRefusal()
{
    return Outcome::refused(QStringLiteral("操作被拒绝"), QStringLiteral("系统至少需要保留一个启用的管理员账号"));
}

Outcome goneRefusal()
{
    Outcome gone =
        Outcome::refused(QStringLiteral("登录已失效"), QStringLiteral("当前账号已被停用或删除，请重新登录。"));
    // The flag, not the text, is what lets sessionCheck's callers tell an ended session from a
    // missing right.
    gone.sessionGone = true;
    return gone;
}

struct AccountRow
{
    bool found = false;
    QString role;
    QString status;
    // False for a row that was not found, since role and status are then empty.
    bool enabledAdmin() const { return role == kAdminRole && status == kEnabled; }
};

AccountRow accountRow(int id)
{
    AccountRow row;
    const QList<QJsonObject> rows =
        queryRows(QStringLiteral("SELECT f_role,f_status FROM sys_users WHERE id=%1").arg(id));
    if (rows.isEmpty())
        return row;
    row.found = true;
    row.role = S(rows.first().value(QStringLiteral("f_role")));
    row.status = S(rows.first().value(QStringLiteral("f_status")));
    return row;
}

int enabledAdmins()
{
    return countSql(QStringLiteral("SELECT COUNT(*) FROM sys_users WHERE f_role='管理员' AND f_status='启用'"));
}

// Runs `change` (its statements and log entry) in one transaction; false and nothing kept when any part fails.
bool inTransaction(const std::function<bool()> &change)
{
    SqlTransaction txn;
    // Commit is reached only after `change` returned true, so a step that fails inside it must
    // return false to keep the others from being saved.
    return txn.isActive() && change() && txn.commit();
}

bool storePassword(int id, const QString &password)
{
    const QString hashed = hashPassword(password);
    // An empty hash means hashing failed. Returning false then keeps the old password and makes
    // the surrounding transaction fail.
    return !hashed.isEmpty() && execBound(QStringLiteral("UPDATE sys_users SET f_pwd=? WHERE id=?"), {hashed, id});
}

// A failed login: counted for the typed name and logged under it, with the reason and never the password.
int recordFailure(const QString &loginName, const QString &reason)
{
    const QString key = loginKey(loginName);
    int failures = 0;
    createLoginFailTable();
    inTransaction([&] {
        // The first failure inserts a count of 1, later ones add 1. f_last moves each time, so the
        // wait is measured from the latest failure.
        if (!execBound(
                QStringLiteral(
                    "INSERT INTO sys_login_fails(f_user,f_count,f_last) VALUES(?,1,?) "
                    "ON CONFLICT(f_user) DO UPDATE SET f_count=sys_login_fails.f_count+1,f_last=excluded.f_last"),
                {key, nowStr()}))
            return false;
        // Read inside the same transaction, after the increment, so the log entry and the caller
        // get the count that includes this failure.
        failures = loginFailures(loginName);
        return execBound(QStringLiteral("INSERT INTO sys_logs(f_time,f_user,f_role,f_action,f_detail) "
                                        "VALUES(?,?,'','登录失败',?)"),
                         {nowStr(), key, QStringLiteral("%1（连续第 %2 次）").arg(reason).arg(failures)});
    });
    return failures;
}

void clearFailures(const QString &loginName)
{
    execBound(QStringLiteral("DELETE FROM sys_login_fails WHERE f_user=?"), {loginKey(loginName)});
}

} // namespace

// PBKDF2 with HMAC-SHA-256, built in blocks of 32 bytes. For a length of 40 the loop makes two
// blocks, 64 bytes, and the end is cut off. It must keep giving the same bytes, or passwords
// stored in the older form stop matching.
QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations, int length)
{
    QByteArray out;
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    for (quint32 block = 1; out.size() < length; ++block) {
        mac.reset();
        mac.addData(salt);
        char counter[4];
        // The standard numbers blocks from 1 and appends the number to the salt as four big-endian
        // bytes, whatever the machine's own byte order.
        qToBigEndian(block, counter);
        mac.addData(counter, 4);
        QByteArray u = mac.result();
        QByteArray t = u;
        // Starts at 1 because the HMAC over salt and counter was already the first iteration; with
        // iterations = 1 the loop does not run.
        for (int i = 1; i < iterations; ++i) {
            mac.reset();
            mac.addData(u);
            u = mac.result();
            for (int j = 0; j < t.size(); ++j)
                t[j] = static_cast<char>(t.at(j) ^ u.at(j));
        }
        out += t;
    }
    return out.left(length);
}

PasswordCost passwordCost()
{
    if (cheapHashing())
        return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
    return {kPasses, kMemoryBytes};
}

void setCheapPasswordHashingForTests(bool cheap)
{
    cheapHashing() = cheap;
}

QString hashPassword(const QString &password)
{
    // Runs before anything can return early, so tests see each call, even one that ends without a
    // hash.
    if (passwordHashHook())
        passwordHashHook()();
    if (!sodiumReady())
        return QString();
    // The same encoding as in verifyPassword; a different one would lock out passwords with
    // non-ASCII characters.
    const QByteArray utf8 = password.toUtf8();
    const PasswordCost cost = passwordCost();
    char out[crypto_pwhash_STRBYTES];
    // Writes a null-terminated ASCII text holding salt, cost and key. A nonzero result becomes an
    // empty string, which callers must treat as a failure and not store.
    if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()), cost.passes,
                          cost.memoryBytes) != 0)
        return QString();
    return QString::fromLatin1(out);
}

bool isLegacyDigest(const QString &stored)
{
    // A SHA-256 digest is 32 bytes, 64 hex digits. Only lower case is accepted, and the other two
    // forms contain '$', so they cannot be taken for one.
    if (stored.size() != 64)
        return false;
    for (const QChar c : stored) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

// Picks the check from the form of the stored text. Whatever is neither a digest nor Argon2id goes
// to verifyPbkdf2, which tests for its own scheme, so an empty or unknown text matches no
// password.
bool verifyPassword(const QString &password, const QString &stored)
{
    if (isLegacyDigest(stored))
        return sameBytes(sha256(password).toLatin1(), stored.toLatin1());
    if (stored.startsWith(kArgonPrefix))
        return verifyArgon(password.toUtf8(), stored);
    return verifyPbkdf2(password.toUtf8(), stored);
}

bool passwordNeedsUpgrade(const QString &stored)
{
    // Without libsodium this still says true; hashPassword then returns an empty text and
    // finishLogin leaves the stored one alone.
    if (!stored.startsWith(kArgonPrefix) || !sodiumReady())
        return true;
    const PasswordCost cost = passwordCost();
    // 0 means the text already has this cost, 1 that it differs and -1 that it cannot be read; the
    // last two both ask for a new hash.
    return crypto_pwhash_str_needs_rehash(stored.toLatin1().constData(), cost.passes, cost.memoryBytes) != 0;
}

bool isInitialPassword(const QString &password)
{
    // Works on the typed text, so it has to be asked while that is at hand, at login or when a
    // password is set.
    return password == initialAdminPassword() || password == initialCashierPassword();
}

bool createLoginFailTable()
{
    return execSql(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS sys_login_fails(f_user TEXT PRIMARY KEY, f_count INTEGER DEFAULT 0, f_last TEXT)"));
}

int waitAfterFailures(int failures)
{
    if (failures < 5)
        return 0;
    // 5, 10, 20 ... seconds, at most five minutes: 300 guesses then take a day.
    const int doublings = failures - 5;
    // Five failures give 5 seconds, eight give 5 << 3 = 40, ten give 160 and eleven or more give
    // 300. Testing for 6 first also keeps a large count from shifting past the width of an int.
    return doublings >= 6 ? 300 : qMin(300, 5 << doublings);
}

int loginFailures(const QString &loginName)
{
    return countSql(QStringLiteral("SELECT f_count FROM sys_login_fails WHERE f_user=%1").arg(q(loginKey(loginName))));
}

int loginWaitSeconds(const QString &loginName)
{
    const QList<QJsonObject> rows = queryRows(
        QStringLiteral("SELECT f_count,f_last FROM sys_login_fails WHERE f_user=%1").arg(q(loginKey(loginName))));
    if (rows.isEmpty())
        return 0;
    // The wait is worked out from count and time at each call and is not stored, so a changed
    // schedule applies to existing rows at once.
    const int wait = waitAfterFailures(rows.first().value(QStringLiteral("f_count")).toInt());
    const QDateTime last =
        QDateTime::fromString(S(rows.first().value(QStringLiteral("f_last"))), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (wait == 0 || !last.isValid())
        return 0;
    const qint64 elapsed = last.secsTo(nowTime());
    // A clock set back must not hold an account until it catches up again.
    if (elapsed < 0)
        return 0;
    // After eight failures, 15 seconds ago, 40 - 15 = 25 seconds remain; once the wait is over the
    // result stays at 0.
    return int(qMax<qint64>(0, wait - elapsed));
}

LoginStart beginLogin(const QString &loginName)
{
    LoginStart start;
    LoginResult &result = start.result;
    // Asked before the account is looked up, so unknown names wait too. An attempt made during the
    // wait is not counted and does not lengthen it.
    result.waitSeconds = loginWaitSeconds(loginName);
    if (result.waitSeconds > 0) {
        start.decided = true;
        result.outcome = LoginResult::Waiting;
        result.failures = loginFailures(loginName);
        return start;
    }
    const QList<QJsonObject> rows =
        queryRows(QStringLiteral("SELECT id,f_pwd FROM sys_users WHERE f_user=%1").arg(q(loginName)));
    if (rows.isEmpty()) {
        start.decided = true;
        result.outcome = LoginResult::UnknownAccount;
        // Counted like a wrong password, so the waits grow in the same way whether or not the name
        // exists.
        result.failures = recordFailure(loginName, QStringLiteral("账号不存在"));
        result.waitSeconds = waitAfterFailures(result.failures);
        return start;
    }
    start.accountId = rows.first().value(QStringLiteral("id")).toInt();
    start.stored = S(rows.first().value(QStringLiteral("f_pwd")));
    return start;
}

void setPasswordCheckHookForTests(std::function<void()> hook)
{
    passwordCheckHook() = std::move(hook);
}

void setPasswordHashHookForTests(std::function<void()> hook)
{
    passwordHashHook() = std::move(hook);
}

bool checkLoginPassword(const QString &password, const QString &stored)
{
    // Runs on the thread that does the check, so a hook that blocks holds only that thread.
    if (passwordCheckHook())
        passwordCheckHook()();
    return verifyPassword(password, stored);
}

QString upgradedPassword(const QString &password, const QString &stored)
{
    // Empty also when hashing failed; finishLogin then tries once more itself, as it tests the
    // need again.
    return passwordNeedsUpgrade(stored) ? hashPassword(password) : QString();
}

LoginResult finishLogin(const QString &loginName, const QString &password, const LoginStart &start, bool matched,
                        const QString &upgradedText)
{
    // beginLogin has already counted this attempt if it was to be counted; going on would record
    // it twice. `matched` is not looked at here.
    if (start.decided)
        return start.result;
    LoginResult result;
    if (!matched) {
        result.outcome = LoginResult::WrongPassword;
        result.failures = recordFailure(loginName, QStringLiteral("密码错误"));
        result.waitSeconds = waitAfterFailures(result.failures);
        return result;
    }
    // Read again because the check may have taken a while; status, role and name come from this
    // row, not from the time of beginLogin.
    const QList<QJsonObject> rows =
        queryRows(QStringLiteral("SELECT * FROM sys_users WHERE id=%1").arg(start.accountId));
    // The account went while its password was checked.
    if (rows.isEmpty()) {
        result.outcome = LoginResult::UnknownAccount;
        return result;
    }
    const QJsonObject row = rows.first();
    const int id = start.accountId;
    // Only the text that was checked is replaced, so a password changed meanwhile is kept.
    if (passwordNeedsUpgrade(start.stored)) {
        // Without a ready text the slow hash runs here, on the caller's thread. If hashing or the
        // update fails the login still goes on: the old text stays and the next login tries again.
        const QString upgraded = upgradedText.isEmpty() ? hashPassword(password) : upgradedText;
        if (!upgraded.isEmpty())
            execBound(QStringLiteral("UPDATE sys_users SET f_pwd=? WHERE id=? AND f_pwd=?"),
                      {upgraded, id, start.stored});
    }
    // Done before the status test, so the right password ends the run of failures even for a
    // disabled account.
    clearFailures(loginName);
    if (S(row.value(QStringLiteral("f_status"))) != kEnabled) {
        result.outcome = LoginResult::Disabled;
        execBound(
            QStringLiteral("INSERT INTO sys_logs(f_time,f_user,f_role,f_action,f_detail) VALUES(?,?,'','登录失败',?)"),
            {nowStr(), loginKey(loginName), QStringLiteral("账号已停用")});
        return result;
    }
    // Only the id from this copy is used for rights: currentAdminState looks up role and status by
    // it, so a later change of role takes effect without a new login.
    CUR_USER() =
        QJsonObject{{QStringLiteral("id"), row.value(QStringLiteral("id"))},
                    {QStringLiteral("user"), loginName},
                    {QStringLiteral("name"), S(row.value(QStringLiteral("f_name")), loginName)},
                    {QStringLiteral("role"), S(row.value(QStringLiteral("f_role")), QStringLiteral("收银员"))}};
    // Set on each successful login, so a mark left by an earlier session is cleared as well.
    initialPasswordAccount() = isInitialPassword(password) ? id : 0;
    logAct(QStringLiteral("登录系统"), loginName);
    result.outcome = LoginResult::Success;
    return result;
}

LoginResult attemptLogin(const QString &loginName, const QString &password)
{
    const LoginStart start = beginLogin(loginName);
    // When the attempt is already decided, && skips the slow check. No upgraded text is passed, so
    // any rehash also happens inside finishLogin.
    return finishLogin(loginName, password, start, !start.decided && checkLoginPassword(password, start.stored));
}

int currentAccountId()
{
    // Without a login the object has no id, and toInt turns the missing value into 0.
    return CUR_USER().value(QStringLiteral("id")).toInt();
}

bool currentPasswordIsInitial()
{
    const int id = currentAccountId();
    // The id > 0 test is needed because both values are 0 before a login and would otherwise
    // compare equal.
    return id > 0 && initialPasswordAccount() == id;
}

AdminState currentAdminState()
{
    const int id = currentAccountId();
    if (id <= 0)
        return AdminState::NotAdmin;
    // Runs the query directly because an error and a missing row need different answers: NotAdmin
    // for the first, Gone for the second.
    QSqlQuery query(DB());
    query.prepare(QStringLiteral("SELECT f_role,f_status FROM sys_users WHERE id=?"));
    query.addBindValue(id);
    // A database that cannot answer refuses the operation but logs nobody out.
    if (!query.exec()) {
        qWarning().noquote() << "[SQL ERROR]" << query.lastError().text();
        return AdminState::NotAdmin;
    }
    if (!query.next())
        return AdminState::Gone;
    // Tested before the role, so any disabled account counts as Gone, not just a disabled
    // administrator. Column 1 is f_status, as in the SELECT.
    if (query.value(1).toString() != kEnabled)
        return AdminState::Gone;
    return query.value(0).toString() == kAdminRole ? AdminState::Admin : AdminState::NotAdmin;
}

bool isEnabledAdminNow()
{
    return currentAdminState() == AdminState::Admin;
}

Outcome adminCheck(const QString &refusal)
{
    switch (currentAdminState()) {
    case AdminState::Admin:
        return Outcome::done();
    case AdminState::NotAdmin:
        return Outcome::refused(QStringLiteral("权限不足"), refusal);
    case AdminState::Gone:
        return goneRefusal();
    }
    return Outcome::refused(QStringLiteral("权限不足"), refusal);
}

Outcome sessionCheck()
{
    // Before a login nothing can be gone, so this answers done; so it does when the query fails,
    // since that gives NotAdmin.
    if (currentAccountId() > 0 && currentAdminState() == AdminState::Gone)
        return goneRefusal();
    return Outcome::done();
}

void setSessionEndedHook(std::function<void()> hook)
{
    sessionEndedHook() = std::move(hook);
}

void endSession()
{
    // Calling an empty std::function throws, hence the test.
    if (sessionEndedHook())
        sessionEndedHook()();
}

bool leaveSession(SessionEnd how)
{
    // Only writes the entry: CUR_USER() stays filled, and the session hook is not called.
    return logAct(how == SessionEnd::SwitchUser ? QStringLiteral("切换用户") : QStringLiteral("退出系统"));
}

QStringList accountRoles()
{
    // Also the list of valid roles: setAccountRole refuses others, and addAccount replaces them
    // with "收银员".
    return {kAdminRole, QStringLiteral("店长"), QStringLiteral("收银员"), QStringLiteral("普通员工")};
}

static const QString &usersRefusal()
{
    static const QString text = QStringLiteral("仅管理员可管理用户");
    return text;
}

static QString userRef(int id)
{
    return QStringLiteral("用户#") + QString::number(id);
}

static Outcome goneAccountRefusal()
{
    return Outcome::refused(QStringLiteral("提示"), QStringLiteral("该用户已不存在，请刷新列表"));
}

// A failed write, told with the held database's or the full disk's own words when that is what it was.
static Outcome writeFailure()
{
    return Outcome::failed(QStringLiteral("操作失败"), failureMessage(QStringLiteral("数据库操作失败，未做任何改动")));
}

// A change to an account that must still exist and, unless it keeps the account an administrator, must not
// take away the last enabled one: checked and made in one transaction.
static Outcome changeAccount(int id, bool staysAdmin, const std::function<bool()> &change)
{
    bool lastAdmin = false;
    // Starts as true because the lambda does not run when the transaction cannot begin; the caller
    // then gets a write failure, not "no such user".
    bool found = true;
    const bool done = inTransaction([&] {
        const AccountRow row = accountRow(id);
        found = row.found;
        // With two enabled administrators the count is 2 and the change goes on; with one it is
        // refused. Accounts that are not enabled administrators skip the count.
        lastAdmin = !staysAdmin && row.enabledAdmin() && enabledAdmins() <= 1;
        return found && !lastAdmin && change();
    });
    if (!found)
        return goneAccountRefusal();
    if (lastAdmin)
        return lastAdminRefusal();
    return done ? Outcome::done() : writeFailure();
}

// Why the new account cannot be added as typed; done when nothing stands in the way.
static Outcome newAccountRefusal(const NewAccount &account)
{
    if (account.login.isEmpty() || account.password.isEmpty())
        return Outcome::refused(QStringLiteral("填写不完整"), QStringLiteral("账号与密码必填"));
    if (countSql(QStringLiteral("SELECT COUNT(*) FROM sys_users WHERE f_user=%1").arg(q(account.login))) > 0)
        return Outcome::refused(QStringLiteral("已存在"), QStringLiteral("该登录账号已存在"));
    // Money lines and shifts name the cashier by the account's name (its login when it has none): two accounts
    // under one name would share one drawer.
    const QString shown = account.name.isEmpty() ? account.login : account.name;
    // The SQL builds the shown name just as `shown` does, so a new account with login "li" and no
    // name clashes with an existing one named "li".
    if (countSql(QStringLiteral("SELECT COUNT(*) FROM sys_users WHERE COALESCE(NULLIF(f_name,''),f_user)=%1")
                     .arg(q(shown))) > 0)
        return Outcome::refused(
            QStringLiteral("已存在"),
            QStringLiteral("姓名“%1”已由其他账号使用，交班按姓名区分收银员，请换一个姓名").arg(shown));
    return Outcome::done();
}

Outcome addAccount(const NewAccount &account)
{
    const Outcome allowed = adminCheck(usersRefusal());
    if (!allowed.ok())
        return allowed;
    const Outcome typed = newAccountRefusal(account);
    if (!typed.ok())
        return typed;
    const QString role = accountRoles().contains(account.role) ? account.role : QStringLiteral("收银员");
    // Hashed before the transaction opens, so the slow work does not hold it open.
    const QString hashed = hashPassword(account.password);
    const bool done = !hashed.isEmpty() && inTransaction([&] {
        if (!execBound(QStringLiteral("INSERT INTO sys_users(f_user,f_name,f_pwd,f_role,f_phone,f_status,f_ctime) "
                                      "VALUES(?,?,?,?,?,'启用',?)"),
                       {account.login, account.name, hashed, role, account.phone, nowStr()}))
            return false;
        return logAct(QStringLiteral("新增用户"), account.login);
    });
    return done ? Outcome::done() : writeFailure();
}

Outcome resetAccountPassword(int id, const QString &password)
{
    const Outcome allowed = adminCheck(usersRefusal());
    if (!allowed.ok())
        return allowed;
    if (password.size() < 6)
        return Outcome::refused(QStringLiteral("格式错误"), QStringLiteral("密码至少6位"));
    // An UPDATE that matches no row is no SQL error, so a missing account has to be found here to
    // be reported.
    if (!accountRow(id).found)
        return goneAccountRefusal();
    const bool done = inTransaction([&] {
        if (!storePassword(id, password))
            return false;
        return logAct(QStringLiteral("重置密码"), userRef(id));
    });
    if (!done)
        return writeFailure();
    // The mark belongs to the session's account only; resetting someone else's password must not
    // touch it. It is set after the commit, so a failed reset leaves it as it was.
    if (id == currentAccountId())
        initialPasswordAccount() = isInitialPassword(password) ? id : 0;
    return Outcome::done();
}

Outcome toggleAccountStatus(int id)
{
    const Outcome allowed = adminCheck(usersRefusal());
    if (!allowed.ok())
        return allowed;
    // Passing false is right for enabling too: a disabled account is no enabled administrator, so
    // the last-administrator rule does not stop it.
    Outcome changed = changeAccount(id, false, [&] {
        return execBound(QStringLiteral("UPDATE sys_users SET f_status=CASE WHEN f_status='启用' THEN '停用' ELSE "
                                        "'启用' END WHERE id=?"),
                         {id}) &&
               logAct(QStringLiteral("切换用户状态"), userRef(id));
    });
    // Administrators may disable themselves while another enabled one remains. The outcome stays
    // done, since the change was saved, and takes over the title, text and flag of an ended
    // session.
    if (changed.ok() && id == currentAccountId() && sessionCheck().sessionGone) {
        const Outcome gone = goneRefusal();
        changed.title = gone.title;
        changed.text = gone.text;
        changed.sessionGone = true;
    }
    return changed;
}

Outcome setAccountRole(int id, const QString &role)
{
    const Outcome allowed = adminCheck(usersRefusal());
    if (!allowed.ok())
        return allowed;
    if (!accountRoles().contains(role))
        return Outcome::refused(QStringLiteral("格式错误"), QStringLiteral("未知的角色"));
    // Giving the administrator role cannot remove the last one, so the count is skipped only for
    // that role.
    return changeAccount(id, role == kAdminRole, [&] {
        return execBound(QStringLiteral("UPDATE sys_users SET f_role=? WHERE id=?"), {role, id}) &&
               logAct(QStringLiteral("修改角色"), userRef(id) + QStringLiteral(" → ") + role);
    });
}

Outcome deleteAccount(int id)
{
    const Outcome allowed = adminCheck(usersRefusal());
    if (!allowed.ok())
        return allowed;
    // Refused even when other administrators exist, so a session cannot delete the account it runs
    // under.
    if (id == currentAccountId())
        return Outcome::refused(QStringLiteral("不允许"), QStringLiteral("不能删除当前登录账号"));
    return changeAccount(id, false, [&] {
        return execBound(QStringLiteral("DELETE FROM sys_users WHERE id=?"), {id}) &&
               logAct(QStringLiteral("删除用户"), userRef(id));
    });
}

bool isLastEnabledAdmin(int id)
{
    // False for an id that does not exist.
    return accountRow(id).enabledAdmin() && enabledAdmins() <= 1;
}

bool checkOwnPassword(const QString &password)
{
    const int id = currentAccountId();
    if (id <= 0)
        return false;
    const QList<QJsonObject> rows = queryRows(QStringLiteral("SELECT f_pwd FROM sys_users WHERE id=%1").arg(id));
    // Checks against the text stored now, so a password reset during the session counts at once. A
    // wrong answer here is not added to the login failures.
    return !rows.isEmpty() && verifyPassword(password, S(rows.first().value(QStringLiteral("f_pwd"))));
}

bool changeOwnPassword(const QString &password)
{
    const int id = currentAccountId();
    // False stands for no session, fewer than 6 characters or a failed write alike; the caller
    // cannot tell them apart from the result.
    if (id <= 0 || password.size() < 6)
        return false;
    const bool done = inTransaction([&] {
        if (!storePassword(id, password))
            return false;
        return logAct(QStringLiteral("修改密码"));
    });
    if (done)
        initialPasswordAccount() = isInitialPassword(password) ? id : 0;
    return done;
}
