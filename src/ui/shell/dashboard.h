#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>
#include <functional>

class ChartWidget;
class QFrame;
class QGridLayout;
class RoomBoard;
class QLabel;
class QVBoxLayout;

// The home overview: quick figures, KPI cards, the room board, charts, to-dos and record counts.
class Dashboard : public QWidget
{
    Q_OBJECT
public:
    explicit Dashboard(QWidget *parent = nullptr);
    ~Dashboard() override;

    // Recomputes every figure, the recent operations and the header.
    void reload();
    void loadStats();
    void loadRooms();
    // Shown while the logged-in account still uses its initial password.
    void updatePasswordNotice();

signals:
    void changePasswordRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildPasswordNotice(QWidget *parent);
    using Show = std::function<void(const QList<QJsonObject> &rows)>;
    // Runs a figure's statement now, or, when it would read a whole large table, on the background reader;
    // `show` gets the rows either way.
    void compute(const QString &sql, const Show &show);
    void startBackground();
    QWidget *buildHeader(QWidget *parent);
    QWidget *buildQuickBar(QWidget *parent);
    QWidget *buildKpiGrid(QWidget *parent);
    QWidget *buildRoomCard(QWidget *parent);
    QWidget *buildChartCard(QWidget *parent);
    // The recent-operations label is filled by the constructor once the figures are loaded.
    QWidget *buildTodoCard(QWidget *parent, QLabel **recentLabel);
    QWidget *buildStatCard(QWidget *parent);
    void loadTodos();
    // Nothing is computed again while the database and the day stay as they were.
    QString lastStamp;
    QStringList slowStatements;
    QList<Show> slowShows;
    int pending = 0;
    void loadRecent();
    QString headerText() const;

    QList<QPair<QLabel *, QString>> kpiLabels;
    QList<QPair<QLabel *, QString>> quickLabels;
    QList<ChartWidget *> charts;
    QVBoxLayout *todoBox = nullptr;
    QVBoxLayout *statBox = nullptr;
    // Four module counts a line on a wide page, three on a small screen's.
    int statColumns = 4;
    QGridLayout *roomGrid = nullptr;
    QLabel *roomHint = nullptr;
    RoomBoard *liveBoard = nullptr; // the live board, when the schema has clock records
    QFrame *passwordNotice = nullptr;
    QJsonObject roomBoard;
    QLabel *recentOps = nullptr;
    QLabel *nextBookings = nullptr; // with bookings that carry times
    QLabel *headerDesc = nullptr;
};
