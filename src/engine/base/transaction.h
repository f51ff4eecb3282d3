#pragma once
// A change and its log entry land together or not at all. Guards nest: one opened while another is
// active becomes a savepoint inside it, so engine helpers can guard themselves and still be called
// inside a caller's larger transaction.

#include <QString>

class SqlTransaction
{
public:
    // The outermost guard begins with BEGIN IMMEDIATE: a database another program holds is noticed
    // here, before any statement of the operation ran.
    SqlTransaction();
    // Rolls back unless committed.
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction &) = delete;
    SqlTransaction &operator=(const SqlTransaction &) = delete;

    // False when the transaction could not begin; the operation must not go on.
    bool isActive() const { return active; }
    bool commit();
    void rollback();
    // What to tell the user when beginning or committing failed (the busy message for a held database).
    QString errorText() const { return error; }

    // True while any guard is open.
    static bool inProgress();

private:
    bool active = false;
    bool savepoint = false;
    int level = 0;
    QString error;
};
