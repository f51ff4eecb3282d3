#pragma once
// What the home overview needs to stay quick on a large database: statements rewritten to forms an index
// answers, a test for statements that would still read a whole large table, and a reader that runs the slow
// statements on its own connection in a thread.

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

// `substr(col,1,N)='text'` (N plain ASCII characters, col a text column of the statement's one module table)
// becomes `(col>='text' AND col<'texu')`: the same rows, found through the column's index. Anything else is
// returned as it is.
QString indexFriendly(const QString &sql);

// A statement that reads one module table only through its date, filter and `sum_by` columns and sums of its
// summed list columns (COUNT(*), SUM, TOTAL and COUNT of them, grouped or not) becomes the same statement over
// the figures kept by day (engine/lists/keptfigures.h), with the same rows; a few thousand rows stand for
// millions (the set-up makes them for every such module). Anything else is returned as it is.
QString keptFiguresForm(const QString &sql);
// How many rows the kept figures that such a statement reads hold at most (their largest row id).
qint64 keptFiguresRows(const QString &keptForm);

// True when the statement's plan reads every row of a table holding more than `rows` rows.
bool readsManyRows(const QString &sql, qint64 rows = 20000);

// Rows read on a worker thread, on their way to the thread that started the reading. Whoever wants them
// connects to `rowsRead` with a receiver of their own right away: each statement's rows arrive, in order, from
// the next turn of the event loop on, and not once the receiver is gone. The reader deletes itself after the last.
class BackgroundReader : public QObject
{
    Q_OBJECT
signals:
    void rowsRead(int index, const QList<QJsonObject> &rows);
};

// Runs `statements` on a read-only connection of its own in a worker thread; a statement that fails gives no
// rows.
BackgroundReader *readInBackground(const QStringList &statements);
