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
#include <iterator>

namespace {

const QString kScheme = QStringLiteral("pbkdf2-sha256");
// About a quarter of a second per check on an ordinary desktop (measured in bench/bench_passwords).
constexpr int kIterations = 250000;
// A stored text asking for more would stall the login; it cannot be one of ours.
constexpr int kMaxIterations = 5000000;
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
// Failed logins are keyed and logged by the typed name; a pasted novel is cut short.
constexpr int kMaxLoggedName = 64;

const QString kAdminRole = QStringLiteral("管理员");
const QString kEnabled = QStringLiteral("启用");

int &testIterations()
{
    static int value = 0;
    return value;
}

// The account whose login used an initial password; 0 when the current one did not.
int &initialPasswordAccount()
{
    static int value = 0;
    return value;
}

std::function<void()> &sessionEndedHook()
{
    static std::function<void()> hook;
    return hook;
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Every byte is compared, so the time taken does not tell how much of a guess was right.
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

QString loginKey(const QString &loginName)
{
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
    gone.sessionGone = true;
    return gone;
}

struct AccountRow
{
    bool found = false;
    QString role;
    QString status;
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
    return txn.isActive() && change() && txn.commit();
}

bool storePassword(int id, const QString &password)
{
    return execBound(QStringLiteral("UPDATE sys_users SET f_pwd=? WHERE id=?"), {hashPassword(password), id});
}

// A failed login: counted for the typed name and logged under it, with the reason and never the password.
int recordFailure(const QString &loginName, const QString &reason)
{
    const QString key = loginKey(loginName);
    int failures = 0;
    createLoginFailTable();
    inTransaction([&] {
        if (!execBound(QStringLiteral("INSERT INTO sys_login_fails(f_user,f_count,f_last) VALUES(?,1,?) "
                                      "ON CONFLICT(f_user) DO UPDATE SET f_count=f_count+1,f_last=excluded.f_last"),
                       {key, nowStr()}))
            return false;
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

QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations, int length)
{
    QByteArray out;
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    for (quint32 block = 1; out.size() < length; ++block) {
        mac.reset();
        mac.addData(salt);
        char counter[4];
        qToBigEndian(block, counter);
        mac.addData(counter, 4);
        QByteArray u = mac.result();
        QByteArray t = u;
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

int passwordIterations()
{
    return testIterations() > 0 ? testIterations() : kIterations;
}

void setPasswordIterationsForTests(int iterations)
{
    testIterations() = iterations;
}

QString hashPassword(const QString &password)
{
    quint32 words[kSaltBytes / 4];
    QRandomGenerator::system()->generate(std::begin(words), std::end(words));
    const QByteArray salt(reinterpret_cast<const char *>(words), kSaltBytes);
    const int iterations = passwordIterations();
    const QByteArray key = pbkdf2Sha256(password.toUtf8(), salt, iterations, kKeyBytes);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(kScheme, QString::number(iterations), QString::fromLatin1(salt.toBase64()),
             QString::fromLatin1(key.toBase64()));
}

bool isLegacyDigest(const QString &stored)
{
    if (stored.size() != 64)
        return false;
    for (const QChar c : stored) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

bool verifyPassword(const QString &password, const QString &stored)
{
    if (isLegacyDigest(stored))
        return sameBytes(sha256(password).toLatin1(), stored.toLatin1());
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts.at(0) != kScheme)
        return false;
    bool ok = false;
    const int iterations = parts.at(1).toInt(&ok);
    if (!ok || iterations < 1 || iterations > kMaxIterations)
        return false;
    const auto salt = QByteArray::fromBase64Encoding(parts.at(2).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto key = QByteArray::fromBase64Encoding(parts.at(3).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !key || salt.decoded.isEmpty() || key.decoded.size() < 16)
        return false;
    return sameBytes(pbkdf2Sha256(password.toUtf8(), salt.decoded, iterations, int(key.decoded.size())), key.decoded);
}

bool isInitialPassword(const QString &password)
{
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
    const int wait = waitAfterFailures(rows.first().value(QStringLiteral("f_count")).toInt());
    const QDateTime last =
        QDateTime::fromString(S(rows.first().value(QStringLiteral("f_last"))), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (wait == 0 || !last.isValid())
        return 0;
    const qint64 elapsed = last.secsTo(nowTime());
    // A clock set back must not hold an account until it catches up again.
    if (elapsed < 0)
        return 0;
    return int(qMax<qint64>(0, wait - elapsed));
}

LoginResult attemptLogin(const QString &loginName, const QString &password)
{
    LoginResult result;
    result.waitSeconds = loginWaitSeconds(loginName);
    if (result.waitSeconds > 0) {
        result.outcome = LoginResult::Waiting;
        result.failures = loginFailures(loginName);
        return result;
    }
    const QList<QJsonObject> rows =
        queryRows(QStringLiteral("SELECT * FROM sys_users WHERE f_user=%1").arg(q(loginName)));
    if (rows.isEmpty()) {
        result.outcome = LoginResult::UnknownAccount;
        result.failures = recordFailure(loginName, QStringLiteral("账号不存在"));
        result.waitSeconds = waitAfterFailures(result.failures);
        return result;
    }
    const QJsonObject row = rows.first();
    const int id = row.value(QStringLiteral("id")).toInt();
    const QString stored = S(row.value(QStringLiteral("f_pwd")));
    if (!verifyPassword(password, stored)) {
        result.outcome = LoginResult::WrongPassword;
        result.failures = recordFailure(loginName, QStringLiteral("密码错误"));
        result.waitSeconds = waitAfterFailures(result.failures);
        return result;
    }
    // Only the matching old digest is replaced, so a password changed meanwhile is kept.
    if (isLegacyDigest(stored))
        execBound(QStringLiteral("UPDATE sys_users SET f_pwd=? WHERE id=? AND f_pwd=?"),
                  {hashPassword(password), id, stored});
    clearFailures(loginName);
    if (S(row.value(QStringLiteral("f_status"))) != kEnabled) {
        result.outcome = LoginResult::Disabled;
        execBound(
            QStringLiteral("INSERT INTO sys_logs(f_time,f_user,f_role,f_action,f_detail) VALUES(?,?,'','登录失败',?)"),
            {nowStr(), loginKey(loginName), QStringLiteral("账号已停用")});
        return result;
    }
    CUR_USER() =
        QJsonObject{{QStringLiteral("id"), row.value(QStringLiteral("id"))},
                    {QStringLiteral("user"), loginName},
                    {QStringLiteral("name"), S(row.value(QStringLiteral("f_name")), loginName)},
                    {QStringLiteral("role"), S(row.value(QStringLiteral("f_role")), QStringLiteral("收银员"))}};
    initialPasswordAccount() = isInitialPassword(password) ? id : 0;
    logAct(QStringLiteral("登录系统"), loginName);
    result.outcome = LoginResult::Success;
    return result;
}

int currentAccountId()
{
    return CUR_USER().value(QStringLiteral("id")).toInt();
}

bool currentPasswordIsInitial()
{
    const int id = currentAccountId();
    return id > 0 && initialPasswordAccount() == id;
}

AdminState currentAdminState()
{
    const int id = currentAccountId();
    if (id <= 0)
        return AdminState::NotAdmin;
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
    if (sessionEndedHook())
        sessionEndedHook()();
}

bool leaveSession(SessionEnd how)
{
    return logAct(how == SessionEnd::SwitchUser ? QStringLiteral("切换用户") : QStringLiteral("退出系统"));
}

QStringList accountRoles()
{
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
    bool found = true;
    const bool done = inTransaction([&] {
        const AccountRow row = accountRow(id);
        found = row.found;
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
    const bool done = inTransaction([&] {
        if (!execBound(QStringLiteral("INSERT INTO sys_users(f_user,f_name,f_pwd,f_role,f_phone,f_status,f_ctime) "
                                      "VALUES(?,?,?,?,?,'启用',?)"),
                       {account.login, account.name, hashPassword(account.password), role, account.phone, nowStr()}))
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
    if (!accountRow(id).found)
        return goneAccountRefusal();
    const bool done = inTransaction([&] {
        if (!storePassword(id, password))
            return false;
        return logAct(QStringLiteral("重置密码"), userRef(id));
    });
    if (!done)
        return writeFailure();
    if (id == currentAccountId())
        initialPasswordAccount() = isInitialPassword(password) ? id : 0;
    return Outcome::done();
}

Outcome toggleAccountStatus(int id)
{
    const Outcome allowed = adminCheck(usersRefusal());
    if (!allowed.ok())
        return allowed;
    Outcome changed = changeAccount(id, false, [&] {
        return execBound(QStringLiteral("UPDATE sys_users SET f_status=CASE WHEN f_status='启用' THEN '停用' ELSE "
                                        "'启用' END WHERE id=?"),
                         {id}) &&
               logAct(QStringLiteral("切换用户状态"), userRef(id));
    });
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
    if (id == currentAccountId())
        return Outcome::refused(QStringLiteral("不允许"), QStringLiteral("不能删除当前登录账号"));
    return changeAccount(id, false, [&] {
        return execBound(QStringLiteral("DELETE FROM sys_users WHERE id=?"), {id}) &&
               logAct(QStringLiteral("删除用户"), userRef(id));
    });
}

bool isLastEnabledAdmin(int id)
{
    return accountRow(id).enabledAdmin() && enabledAdmins() <= 1;
}

bool checkOwnPassword(const QString &password)
{
    const int id = currentAccountId();
    if (id <= 0)
        return false;
    const QList<QJsonObject> rows = queryRows(QStringLiteral("SELECT f_pwd FROM sys_users WHERE id=%1").arg(id));
    return !rows.isEmpty() && verifyPassword(password, S(rows.first().value(QStringLiteral("f_pwd"))));
}

bool changeOwnPassword(const QString &password)
{
    const int id = currentAccountId();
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
