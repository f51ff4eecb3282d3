#pragma once
// Login accounts: how passwords are stored, the login check and its waits, whether the logged-in account
// is an enabled administrator right now, and the commands that change accounts.

#include "engine/base/outcome.h"
#include <QByteArray>

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>

// ---- Passwords. Stored as libsodium's Argon2id text ("$argon2id$v=19$m=<KiB>,t=<passes>,p=1$<salt>$<key>");
// older versions stored "pbkdf2-sha256$<iterations>$<salt, base64>$<key, base64>" or a plain SHA-256 digest.

QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations, int length);
// A fresh random salt each time, so equal passwords never share a stored text. Empty only when the library
// cannot get the memory it needs.
QString hashPassword(const QString &password);
// Accepts every stored form above. Safe on any thread: it reads nothing but its arguments.
bool verifyPassword(const QString &password, const QString &stored);
// True for a plain SHA-256 digest.
bool isLegacyDigest(const QString &stored);
// True for any stored text but Argon2id at today's cost; the next successful login replaces it.
bool passwordNeedsUpgrade(const QString &stored);

struct PasswordCost
{
    unsigned long long passes = 0;
    size_t memoryBytes = 0;
};
// What hashing costs now: about a quarter of a second (bench/bench_passwords), or the cheapest cost in tests.
PasswordCost passwordCost();
// Lets tests hash cheaply; false returns to the real cost. Stored texts keep their own cost either way.
void setCheapPasswordHashingForTests(bool cheap);
// One of the initial passwords of the build, which anyone who has the program knows.
bool isInitialPassword(const QString &password);

// ---- Logging in.

struct LoginResult
{
    enum Outcome
    {
        Success,
        UnknownAccount,
        WrongPassword,
        Disabled,
        // Too many failures in a row: not checked yet, `waitSeconds` says for how long.
        Waiting
    };
    Outcome outcome = UnknownAccount;
    // Seconds before this account's next attempt is answered (after a failure, or while waiting).
    int waitSeconds = 0;
    // The failures in a row, this one included.
    int failures = 0;
};

// Checks a login name (already trimmed) and password against sys_users. A failure is counted per login name
// and logged without the password; a success clears the count, upgrades an older stored form and starts the
// session (CUR_USER() filled) with the "登录系统" entry. The three steps below, in one call.
LoginResult attemptLogin(const QString &loginName, const QString &password);

// A login in steps, so that the slow password check runs off the window's thread: `beginLogin` reads the
// account (a wait or an unknown name is answered at once, `decided`), `checkLoginPassword` runs anywhere,
// `finishLogin` records what it found.
struct LoginStart
{
    bool decided = false;
    LoginResult result;
    int accountId = 0;
    QString stored;
};
LoginStart beginLogin(const QString &loginName);
bool checkLoginPassword(const QString &password, const QString &stored);
// After a match: the stored text that replaces an older form, hashed where the check ran (it costs as much
// as the check); empty when none is needed.
QString upgradedPassword(const QString &password, const QString &stored);
// `upgraded` (from upgradedPassword) replaces an older stored form; without it the form is hashed here.
LoginResult finishLogin(const QString &loginName, const QString &password, const LoginStart &start, bool matched,
                        const QString &upgraded = QString());
// Runs before each `checkLoginPassword` (tests hold the check there); empty to remove.
void setPasswordCheckHookForTests(std::function<void()> hook);
// Runs at the start of each `hashPassword` (tests see where hashing runs); empty to remove.
void setPasswordHashHookForTests(std::function<void()> hook);
// Failures in a row for the login name, and the seconds still to wait before it is answered again.
int loginFailures(const QString &loginName);
int loginWaitSeconds(const QString &loginName);
// The wait after the given number of failures in a row: none below five, then growing.
int waitAfterFailures(int failures);
// The table of failures in a row per login name (start-up; again before counting, for a restored older file).
bool createLoginFailTable();

// ---- The session.

// True while the logged-in account still uses an initial password (known from its login).
bool currentPasswordIsInitial();
// The id of the logged-in account, 0 before login.
int currentAccountId();

enum class AdminState
{
    Admin,
    NotAdmin,
    // The logged-in account was disabled or deleted since its login.
    Gone
};
// Read from sys_users at the moment of the call, never from the login's copy.
AdminState currentAdminState();
// The logged-in account is an enabled administrator now (no message, no session change).
bool isEnabledAdminNow();
// For every administrator-only operation: done for an enabled administrator; otherwise refused with "权限不足"
// and `refusal`, or, for an account disabled or deleted since its login, refused with `sessionGone` set.
Outcome adminCheck(const QString &refusal);
// Refused with `sessionGone` set when the logged-in account was disabled or deleted since its login.
Outcome sessionCheck();
// The windows' way back to the login.
void setSessionEndedHook(std::function<void()> hook);
// Ends the session of an account that was disabled or deleted (the window has told the user).
void endSession();

// How a session ends by the user's own choice.
enum class SessionEnd
{
    SwitchUser, // "切换用户": back to the login
    Exit        // "退出系统": the program closes
};
// Writes the session's last entry; the window then goes back to the login or closes.
bool leaveSession(SessionEnd how);

// ---- Account commands. Each first requires an enabled administrator, then keeps at least one enabled
// administrator ("操作被拒绝"); on a refusal nothing changes. The change and its log entry are one
// transaction. Done when the change was made; a change that leaves the logged-in account disabled comes back
// done with `sessionGone` set.

struct NewAccount
{
    QString login;
    QString name;
    QString password;
    QString role;
    QString phone;
};

Outcome addAccount(const NewAccount &account);
Outcome resetAccountPassword(int id, const QString &password);
Outcome toggleAccountStatus(int id);
Outcome setAccountRole(int id, const QString &role);
Outcome deleteAccount(int id);
// The account is the only enabled administrator left.
bool isLastEnabledAdmin(int id);

// The logged-in account's own password; any role.
bool checkOwnPassword(const QString &password);
bool changeOwnPassword(const QString &password);

// The roles an account can have, in the order offered: "管理员", "店长", "收银员", "普通员工".
QStringList accountRoles();
