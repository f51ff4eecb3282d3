/*
 * Frames the program for one logged-in user: top bar, navigation tree, stacked pages and status
 * bar. Tree entries carry a page number, with -1 for a group header, and selecting one leads
 * through currentItemChanged to switchPage(), which creates a page on its first visit and keeps
 * it. buildNav() gives out the numbers and stores the special ones as dynamic properties, so it
 * has to run before a page is opened. Fold state and window placement are kept in the
 * configuration file. After a new login the window is replaced by a fresh one, not refilled.
 */
#include "ui/shell/mainwindow.h"

#include "engine/accounts/accounts.h"
#include "engine/base/changes.h"
#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/base/dialect.h"
#include "engine/base/globals.h"
#include "engine/base/resources.h"
#include "engine/base/sql.h"
#include "engine/bookings/bookings.h"
#include "engine/datafile/serverlink.h"
#include "engine/desk/serviceclock.h"
#include "engine/schema/appinfo.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "engine/schema/schemareader.h"
#include "ui/accounts/logindialog.h"
#include "ui/bookings/bookingspage.h"
#include "ui/desk/deskpage.h"
#include "ui/modules/modulepage.h"
#include "ui/reports/reportpage.h"
#include "ui/settings/settingspage.h"
#include "ui/shell/dashboard.h"
#include "ui/widgets/clockalertbar.h"
#include "ui/widgets/nicedialog.h"
#include "ui/widgets/passwordprompt.h"

#include <QApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QLabel *newLabel(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    // Titles, shop and user names and log lines are typed by users: shown as typed, never as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QString clockText()
{
    // The C locale keeps the day name English on any system, for example "2024-05-06 14:30:00
    // Mon".
    return QLocale::c().toString(nowTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss  ddd"));
}

// Both sizes are for the client area, without the window frame; placeOnScreen() reduces them on a
// smaller screen.
const QSize kPreferredSize(1440, 900);
const QSize kMinimumSize(1180, 720);
// Room the window manager's frame and title bar take around the client area.
const QSize kFrameAllowance(16, 40);

// A small triangle beside a group's name: pointing down while the group is open.
QIcon foldIcon(bool open)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(QStringLiteral("#8FA3C4")));
    // The closed shape points to the right, like the usual fold marker.
    const QPolygonF shape = open ? QPolygonF({QPointF(2, 4), QPointF(10, 4), QPointF(6, 9)})
                                 : QPolygonF({QPointF(4, 2), QPointF(9, 6), QPointF(4, 10)});
    p.drawPolygon(shape);
    return QIcon(pixmap);
}

// The window whose session the engine ends when its account goes.
QPointer<MainWindow> &sessionWindow()
{
    // The QPointer turns null when its window is deleted, so a stale address is never handed out.
    static QPointer<MainWindow> window;
    return window;
}

QString lostLinkBannerText()
{
    return QStringLiteral("与数据库服务器的连接已断开，正在自动重新连接……已保存的数据不受影响；"
                          "连接恢复后本提示消失，请重新查看断开时正在办理的业务再继续。");
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(softwareTitle() + QStringLiteral("  —  ") + cfg(QStringLiteral("shop_name")));

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTopBar(central));
    // The clocks at 到钟 or 超时 are named above whatever page is open.
    if (clockSetup().live) {
        alertBar = new ClockAlertBar(central);
        column->addWidget(alertBar);
        connect(alertBar, &ClockAlertBar::openDeskRequested, this, [this] { openDesk(); });
    }

    // On a shop server: one line says the link is down while it is, and goes when the link is back by itself.
    if (onServer()) {
        auto *linkBanner = new QLabel(lostLinkBannerText(), central);
        linkBanner->setObjectName(QStringLiteral("serverLinkBanner"));
        linkBanner->setWordWrap(true);
        linkBanner->setStyleSheet(QStringLiteral("QLabel{background:#FDECEC;color:#B42318;border-bottom:1px solid "
                                                 "#F5C2C0;padding:8px 16px;font-weight:600;}"));
        // A hidden widget takes no room in the column, so the page moves up again when the link is
        // back.
        linkBanner->hide();
        column->addWidget(linkBanner);
        auto *watch = new ServerWatch;
        // The watch belongs to the window and ends with it.
        watch->setParent(this);
        connect(watch, &ServerWatch::linkLost, linkBanner, &QLabel::show);
        connect(watch, &ServerWatch::linkRestored, linkBanner, &QLabel::hide);
    }

    auto *body = new QWidget(central);
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildSidebar(body));
    content = new QStackedWidget(body);
    content->setObjectName(QStringLiteral("content"));
    row->addWidget(content, 1);
    column->addWidget(body, 1);
    setCentralWidget(central);
    buildStatusBar();

    // Comes before the tree's signals are connected. Filling and folding the tree would otherwise
    // run the handlers below, and expandAll() could overwrite the remembered folds before they are
    // read.
    buildNav();
    placeOnScreen();
    // The tree is not decorated with branch arrows, so a click anywhere on a group header opens or
    // closes it. Page entries are left to currentItemChanged.
    connect(nav, &QTreeWidget::itemClicked, this, [](QTreeWidgetItem *item, int) {
        if (item->data(0, Qt::UserRole).toInt() == -1)
            item->setExpanded(!item->isExpanded());
    });
    // Runs for each opening or closing, whether by mouse, keyboard or code. While a search is
    // active the groups are opened by filterNav(), which must not replace the folds the user
    // chose.
    auto folded = [this](QTreeWidgetItem *item) {
        if (item->data(0, Qt::UserRole).toInt() != -1)
            return;
        item->setIcon(0, foldIcon(item->isExpanded()));
        if (!filtering)
            rememberFolds();
    };
    connect(nav, &QTreeWidget::itemExpanded, this, folded);
    connect(nav, &QTreeWidget::itemCollapsed, this, folded);
    connect(navSearch, &QLineEdit::textChanged, this, [this](const QString &text) { filterNav(text); });
    connect(navSearch, &QLineEdit::returnPressed, this, [this] { openFirstNavMatch(); });
    connect(DataEvents::instance(), &DataEvents::configChanged, this, [this](const QString &key) {
        if (key == QStringLiteral("shop_name"))
            showShopName();
    });
    // Selecting by mouse, by keyboard and through setCurrentItem() all arrive here. A group header
    // passes -1, which switchPage() ignores, so the open page stays.
    connect(nav, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current, QTreeWidgetItem *) {
        if (!current)
            return;
        bool ok = false;
        const int index = current->data(0, Qt::UserRole).toInt(&ok);
        if (ok)
            switchPage(index);
    });

    auto *timer = new QTimer(this);
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, this, [this] { clock->setText(clockText()); });
    // Without this the clock would be blank until the first tick, a second later.
    clock->setText(clockText());
    timer->start();

    // An account disabled or deleted while logged in is sent back to the login by the engine's checks.
    sessionWindow() = this;
    // The engine may call this in the middle of one of its checks. The zero timer lets that call
    // return before returnToLogin() opens a dialog with its own event loop. The window can be
    // deleted before either step, hence a guarded pointer and a test in each.
    setSessionEndedHook([window = QPointer<MainWindow>(this)] {
        if (window)
            QTimer::singleShot(0, window, [window] {
                if (window)
                    window->returnToLogin();
            });
    });

    // 0 means there is no desk, as that number belongs to the overview.
    if (deskIndex() > 0) {
        auto *toDesk = new QShortcut(QKeySequence(Qt::Key_F9), this);
        // The application-wide context lets F9 work from the program's other windows too, not just
        // from this one.
        toDesk->setContext(Qt::ApplicationShortcut);
        connect(toDesk, &QShortcut::activated, this, [this] { openDesk(); });
    }
    // A cashier starts at the desk; an administrator at the overview.
    if (deskIndex() > 0 && !isEnabledAdminNow())
        openDesk();
    else
        switchPage(0);
}

// The desk with the keyboard on its board, wherever the keyboard was.
void MainWindow::openDesk()
{
    showNavEntry(deskIndex());
    // showNavEntry() has created the page by now if this is its first visit. The cast gives null
    // when the entry holds no desk page, and the focus then stays where it is.
    if (auto *desk = qobject_cast<DeskPage *>(pages.value(deskIndex())))
        desk->focusBoard();
}

int MainWindow::deskIndex() const
{
    // The property is set in buildNav() only when there is a desk; unset, it reads as 0.
    return property("deskIdx").toInt();
}

MainWindow::~MainWindow()
{
    // After a change of user the new window has already registered itself and its own hook before
    // this one is deleted. Clearing the hook without the test would take it away from the new
    // window.
    if (sessionWindow() == this)
        setSessionEndedHook({});
    rememberPlacement();
}

void MainWindow::placeOnScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), kPreferredSize);
    // The largest client area that still fits with its frame: an available area of 1920x1040
    // leaves 1904x1000. The floor of 320x240 keeps the size positive on a tiny screen.
    const QSize room = (area.size() - kFrameAllowance).expandedTo(QSize(320, 240));
    // On a small screen the minimum shrinks too. With 1366x728 available the room is 1350x688 and
    // the minimum becomes 1180x688, where a fixed 1180x720 would not fit.
    setMinimumSize(kMinimumSize.boundedTo(room));

    QSettings ini(configFilePath(), QSettings::IniFormat);
    // Without a stored value this is a null rectangle, which isValid() rejects below.
    QRect normal = ini.value(QStringLiteral("window/normal")).toRect();
    bool maximized = ini.value(QStringLiteral("window/maximized"), false).toBool();
    if (!normal.isValid()) {
        // First start: the preferred size when the screen has room for it, else the whole screen.
        maximized = kPreferredSize.width() > room.width() || kPreferredSize.height() > room.height();
        // Set even when the window starts maximized, because it is the size the window returns to.
        // With 1366x728 available it starts maximized over a normal size of 1350x688.
        normal = QRect(QPoint(0, 0), kPreferredSize.boundedTo(room));
        normal.moveCenter(area.center());
    }
    // A size remembered on a larger screen, or a place off this one, is brought back within reach.
    normal.setSize(normal.size().boundedTo(room).expandedTo(minimumSize()));
    // 40 - 16 / 2 = 32 pixels are kept above the client area for the title bar, and 8 are counted
    // for the frame at the bottom.
    const int frameTop = kFrameAllowance.height() - kFrameAllowance.width() / 2;
    // The position is limited so that the whole client area stays inside the screen. On a
    // 1920x1040 area a 1440x900 window remembered at x = 3000 moves to x = 480, and its top is
    // held between 32 and 140.
    normal.moveLeft(qBound(area.left(), normal.left(), area.left() + area.width() - normal.width()));
    normal.moveTop(qBound(area.top() + frameTop, normal.top(), area.top() + area.height() - normal.height()));
    // The normal geometry goes in before the maximized state, so that leaving the maximized state
    // later restores it.
    setGeometry(normal);
    if (maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::rememberPlacement() const
{
    QSettings ini(configFilePath(), QSettings::IniFormat);
    const bool maximized = isMaximized();
    // While maximized, geometry() is the full-screen rectangle; saving that would lose the size to
    // return to. placeOnScreen() reads the same two keys.
    ini.setValue(QStringLiteral("window/normal"), maximized ? normalGeometry() : geometry());
    ini.setValue(QStringLiteral("window/maximized"), maximized);
}

// The shop name shortened with "…" to the title's width, the version always shown, the whole line in the tooltip.
void MainWindow::showShopName()
{
    const QString version = QStringLiteral("   ·   v") + schemaDef().app.version;
    const QString name = cfg(QStringLiteral("shop_name"));
    // Applies the style sheet's font before measuring. The first call comes while the top bar is
    // being built, when the label has not been shown and would still report its default font.
    shopName->ensurePolished();
    const QFontMetrics metrics = shopName->fontMetrics();
    const int width = shopName->contentsRect().width();
    // What the version leaves over for the name, never below 0 even if the version alone is wider
    // than the label.
    int room = std::max(0, width - metrics.horizontalAdvance(version));
    QString text = metrics.elidedText(name, Qt::ElideRight, room) + version;
    // The joined line can be a pixel or two wider than its parts (as with Windows' font metrics).
    while (room > 0 && metrics.horizontalAdvance(text) > width) {
        // Takes two pixels from the name per round and measures the joined line again; the loop
        // ends at the latest when no room is left for the name.
        room -= 2;
        text = metrics.elidedText(name, Qt::ElideRight, room) + version;
    }
    shopName->setText(text);
    shopName->setToolTip(name + version);
}

QWidget *MainWindow::buildTopBar(QWidget *parent)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("topbar"));
    bar->setFixedHeight(66);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(18, 8, 20, 8);
    row->setSpacing(12);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    QLabel *title = newLabel(QString(), QStringLiteral("appTitle"), bar);
    title->setFixedWidth(420);
    // A custom title can be wider than the label: elide it in the label's style-sheet font, as the settings
    // page does when the title changes, rather than cutting it off mid-character.
    title->ensurePolished();
    title->setText(title->fontMetrics().elidedText(softwareTitle(), Qt::ElideRight, 420));
    titles->addWidget(title);
    shopName = newLabel(QString(), QStringLiteral("shopName"), bar);
    // Fixed before showShopName() runs, because that function measures the label's present width.
    shopName->setFixedWidth(420);
    showShopName();
    titles->addWidget(shopName);
    row->addLayout(titles);
    row->addSpacing(18);
    // Chips keep their own height instead of filling the bar.
    row->addWidget(newLabel(schemaDef().app.edition, QStringLiteral("badge"), bar), 0, Qt::AlignVCenter);
    row->addStretch();

    clock = newLabel(QString(), QStringLiteral("clock"), bar);
    row->addWidget(clock);
    // The name and role are written once. A change of user creates a new window, so the chip needs
    // no update. Both values go in through one arg() call, so a "%2" typed in a name stays as it
    // is.
    const QJsonObject &user = CUR_USER();
    userChip = newLabel(QStringLiteral("  %1  [%2]  ")
                            .arg(S(user.value(QStringLiteral("name"))), S(user.value(QStringLiteral("role")))),
                        QStringLiteral("userChip"), bar);
    row->addWidget(userChip, 0, Qt::AlignVCenter);

    // The report centre and the settings sit below every module in the tree; here they are one click away.
    auto *reportButton = new QPushButton(QStringLiteral("统计报表"), bar);
    reportButton->setObjectName(QStringLiteral("reportShortcut"));
    reportButton->setToolTip(QStringLiteral("打开统计报表中心"));
    auto *settingsButton = new QPushButton(QStringLiteral("系统设置"), bar);
    settingsButton->setObjectName(QStringLiteral("settingsShortcut"));
    settingsButton->setToolTip(QStringLiteral("打开系统设置"));
    row->addWidget(reportButton);
    row->addWidget(settingsButton);
    // The number is read at the click and not here, because the top bar is built before buildNav()
    // sets it. The settings page is numbered directly after the reports.
    connect(reportButton, &QPushButton::clicked, this, [this] { showNavEntry(property("reportIdx").toInt()); });
    connect(settingsButton, &QPushButton::clicked, this, [this] { showNavEntry(property("reportIdx").toInt() + 1); });
    auto *passwordButton = new QPushButton(QStringLiteral("修改密码"), bar);
    auto *switchButton = new QPushButton(QStringLiteral("切换用户"), bar);
    auto *quitButton = new QPushButton(QStringLiteral("退出"), bar);
    row->addWidget(passwordButton);
    row->addWidget(switchButton);
    row->addWidget(quitButton);
    connect(passwordButton, &QPushButton::clicked, this, [this] { changePassword(); });
    connect(switchButton, &QPushButton::clicked, this, [this] { switchUser(); });
    connect(quitButton, &QPushButton::clicked, this, [this] { quitApp(); });
    return bar;
}

QWidget *MainWindow::buildSidebar(QWidget *parent)
{
    auto *sidebar = new QWidget(parent);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setFixedWidth(216);
    auto *column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *brand = new QWidget(sidebar);
    brand->setObjectName(QStringLiteral("brandArea"));
    brand->setFixedHeight(66);
    auto *brandColumn = new QVBoxLayout(brand);
    brandColumn->setContentsMargins(18, 10, 12, 10);
    brandColumn->addWidget(newLabel(QStringLiteral("功能导航"), QStringLiteral("brandText"), brand));
    brandColumn->addWidget(
        newLabel(vendorName() + QStringLiteral(" · 门店管理平台"), QStringLiteral("brandSub"), brand));
    column->addWidget(brand);

    navSearch = new QLineEdit(sidebar);
    navSearch->setObjectName(QStringLiteral("navSearch"));
    navSearch->setPlaceholderText(QStringLiteral("搜索功能模块，回车打开"));
    navSearch->setClearButtonEnabled(true);
    navSearch->setStyleSheet(
        QStringLiteral(
            "QLineEdit{background:#22324D;color:#E6EDF7;border:1px solid #2E4264;border-radius:6px;margin:8px 10px;"
            "padding:5px 8px;} QLineEdit:focus{border-color:%1;}")
            .arg(THEME()));
    column->addWidget(navSearch);

    nav = new QTreeWidget(sidebar);
    nav->setObjectName(QStringLiteral("nav"));
    nav->setHeaderHidden(true);
    nav->setIndentation(12);
    // Removes the built-in arrows; the group headers carry foldIcon() instead and are toggled by a
    // click on the row.
    nav->setRootIsDecorated(false);
    nav->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    column->addWidget(nav, 1);

    auto *footer = new QLabel(QStringLiteral("  数据本地存储 · 安全可靠"), sidebar);
    footer->setStyleSheet(QStringLiteral("color:#6D82A5;font-size:8pt;padding:10px;"));
    column->addWidget(footer);
    return sidebar;
}

void MainWindow::buildStatusBar()
{
    auto *icon = new QLabel(statusBar());
    QPixmap pixmap;
    pixmap.loadFromData(appIconPng(), "PNG");
    icon->setPixmap(pixmap.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    icon->setContentsMargins(6, 0, 0, 0);
    statusBar()->addWidget(icon);
    // Names the server when the program works on one, otherwise the path of the local database
    // file.
    const QString database =
        onServer() ? serverAddressLabel(activeServerAddress()) : QStringLiteral("%1/%2.db").arg(DATA_DIR(), APP_ID());
    const QString text =
        QStringLiteral("  数据库: %1      当前用户: %2      模块: %3 个")
            .arg(database, S(CUR_USER().value(QStringLiteral("name"))), QString::number(modules().size()));
    auto *status = new QLabel(text, statusBar());
    // The text contains the user's name, which must not be read as markup.
    status->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(status, 1);
}

// Appends an entry at the end of the tree, so the order of the calls is the order on screen. The
// index is the page number, or -1 for a group header; buildNav() passes -2 for entries whose
// number is not known yet.
QTreeWidgetItem *MainWindow::addTopItem(const QString &text, int index)
{
    auto *item = new QTreeWidgetItem(nav);
    item->setText(0, text);
    item->setData(0, Qt::UserRole, index);
    item->setSizeHint(0, QSize(0, 38));
    QFont font = item->font(0);
    font.setWeight(QFont::Bold);
    font.setPointSize(10);
    item->setFont(0, font);
    return item;
}

void MainWindow::buildNav()
{
    // A null page registers the number without creating anything. switchPage() refuses numbers
    // that are not registered and builds the page when it first opens.
    pages.insert(0, nullptr);
    addTopItem(QStringLiteral("  ⌂   工作台概览"), 0);
    // The desk's page and the calendar sit under the overview but are numbered after the settings, so the
    // modules keep theirs.
    QTreeWidgetItem *desk = clockSetup().live ? addTopItem(QStringLiteral("  ◉   前台收银台"), -2) : nullptr;
    QTreeWidgetItem *calendar = bookingsLive() ? addTopItem(QStringLiteral("  ▦   预约日历"), -2) : nullptr;
    // Numbers follow a fixed order: overview 0, modules from 1, then reports and settings. With
    // three modules the reports are 4, the settings 5, the desk 6 and the calendar 14.
    int next = 1;

    const SchemaDef &schema = schemaDef();
    QStringList groupIds;
    for (const GroupDef &group : schema.groups) {
        const QString &id = group.id;
        groupIds.append(id);
        QTreeWidgetItem *header = addTopItem(QStringLiteral("  ▦   ") + group.name, -1);
        QFont font = header->font(0);
        font.setWeight(QFont::Bold);
        font.setPointSize(9);
        header->setFont(0, font);
        header->setForeground(0, QColor(QStringLiteral("#8FA3C4")));
        // The id is stored next to the page number and identifies the group in the remembered
        // folds, so renaming a group does not lose its state.
        header->setData(0, Qt::UserRole + 1, id);
        header->setToolTip(0, QStringLiteral("单击展开或收起"));
        for (const ModuleDef &module : schema.modules) {
            if (module.group != id)
                continue;
            auto *item = new QTreeWidgetItem(header);
            item->setText(0, QStringLiteral("      · ") + (module.named ? module.name : QStringLiteral("模块")));
            item->setData(0, Qt::UserRole, next);
            item->setSizeHint(0, QSize(0, 32));
            // navModules and the page number must advance together: page n shows navModules.at(n -
            // 1), which pageTitle() and switchPage() rely on.
            navModules.append(module.json);
            pages.insert(next++, nullptr);
        }
    }
    // Modules whose group is not in the schema's list would otherwise be unreachable; they get
    // top-level entries after the groups and continue the same numbering.
    for (const ModuleDef &module : schema.modules) {
        if (groupIds.contains(module.group))
            continue;
        addTopItem(QStringLiteral("      · ") + (module.named ? module.name : QStringLiteral("模块")), next);
        navModules.append(module.json);
        pages.insert(next++, nullptr);
    }

    addTopItem(QStringLiteral("  ▤   统计报表中心"), next);
    pages.insert(next, nullptr);
    addTopItem(QStringLiteral("  ⚙   系统设置"), next + 1);
    pages.insert(next + 1, nullptr);
    if (desk) {
        // Replaces the provisional -2, so the entry can now be opened.
        desk->setData(0, Qt::UserRole, next + 2);
        desk->setToolTip(0, QStringLiteral("房态看板、技师轮牌与未结账单（F9）"));
        pages.insert(next + 2, nullptr);
        setProperty("deskIdx", next + 2);
    }
    if (calendar) {
        // Leaves a gap after the desk's number, next + 2, so the two cannot meet.
        const int index = next + 10;
        calendar->setData(0, Qt::UserRole, index);
        calendar->setToolTip(0, QStringLiteral("按技师或包间排期的预约日历与提醒列表"));
        pages.insert(index, nullptr);
        setProperty("calendarIdx", index);
    }
    nav->expandAll();
    const QStringList folded =
        QSettings(configFilePath(), QSettings::IniFormat).value(QStringLiteral("nav/folded")).toStringList();
    for (int i = 0; i < nav->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = nav->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toInt() != -1)
            continue;
        // Only closed groups are stored, so a group that is new in the schema starts open.
        item->setExpanded(!folded.contains(item->data(0, Qt::UserRole + 1).toString()));
        // Set by hand, as the handler that normally changes the icon is connected after this
        // function returns.
        item->setIcon(0, foldIcon(item->isExpanded()));
    }
    setProperty("reportIdx", next);
}

void MainWindow::rememberFolds() const
{
    // The whole list is written each time; a group that has been opened again drops out simply by
    // not being added.
    QStringList folded;
    for (int i = 0; i < nav->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = nav->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toInt() == -1 && !item->isExpanded())
            folded.append(item->data(0, Qt::UserRole + 1).toString());
    }
    QSettings(configFilePath(), QSettings::IniFormat).setValue(QStringLiteral("nav/folded"), folded);
}

void MainWindow::filterNav(const QString &text)
{
    const QString needle = text.trimmed();
    const bool wasFiltering = filtering;
    // Changed before any group is expanded below, so that the fold handler already sees the search
    // as active and does not save.
    filtering = !needle.isEmpty();
    // The groups the user folded come back when the search is cleared; read only then, not per keystroke.
    const QStringList folded =
        wasFiltering && !filtering
            ? QSettings(configFilePath(), QSettings::IniFormat).value(QStringLiteral("nav/folded")).toStringList()
            : QStringList();
    auto matches = [&needle](const QTreeWidgetItem *item) {
        // An empty search matches all entries, which is how clearing the field brings hidden ones
        // back.
        return needle.isEmpty() || item->text(0).contains(needle, Qt::CaseInsensitive);
    };
    for (int i = 0; i < nav->topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = nav->topLevelItem(i);
        if (top->data(0, Qt::UserRole).toInt() != -1) {
            // Entries that open a page directly, such as the overview or the settings, have no
            // children and are judged by their own text.
            top->setHidden(!matches(top));
            continue;
        }
        // A group whose own name matches shows all its modules.
        const bool groupMatches = !needle.isEmpty() && matches(top);
        bool any = false;
        for (int c = 0; c < top->childCount(); ++c) {
            const bool shown = groupMatches || matches(top->child(c));
            top->child(c)->setHidden(!shown);
            any = any || shown;
        }
        // During a search a group is shown only if at least one of its modules is; otherwise an
        // empty header would remain.
        top->setHidden(filtering && !any);
        // When the search is cleared, filtering is already false, so each setExpanded() that
        // closes a group also saves the folds with the later groups still open. The list was
        // therefore read before the loop; the last save matches it again.
        if (filtering)
            top->setExpanded(true);
        else if (wasFiltering)
            top->setExpanded(!folded.contains(top->data(0, Qt::UserRole + 1).toString()));
    }
}

void MainWindow::openFirstNavMatch()
{
    // Takes the entries from top to bottom and skips group headers, whose number is negative. The
    // iterator looks at an entry's own hidden flag, so the parent is tested separately. With an
    // empty search this opens the overview; without a match nothing happens.
    for (QTreeWidgetItemIterator it(nav, QTreeWidgetItemIterator::NotHidden); *it; ++it) {
        QTreeWidgetItem *item = *it;
        if (item->data(0, Qt::UserRole).toInt() < 0 || (item->parent() && item->parent()->isHidden()))
            continue;
        showNavEntry(item->data(0, Qt::UserRole).toInt());
        return;
    }
}

// Shows a page through its tree entry, so the highlight follows.
void MainWindow::showNavEntry(int index)
{
    for (QTreeWidgetItemIterator it(nav); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toInt() != index)
            continue;
        // Setting the entry that is already current emits no signal, so the page is switched
        // directly. In the other case currentItemChanged calls switchPage(), and a direct call as
        // well would load the page twice.
        if (nav->currentItem() == *it)
            switchPage(index);
        else
            nav->setCurrentItem(*it);
        return;
    }
    // No entry has this number; switchPage() decides whether it is a registered page.
    switchPage(index);
}

QString MainWindow::pageTitle(int index) const
{
    const int reportIdx = property("reportIdx").toInt();
    if (index == 0)
        return QStringLiteral("工作台概览");
    if (index == reportIdx)
        return QStringLiteral("统计报表中心");
    if (index == reportIdx + 1)
        return QStringLiteral("系统设置");
    // An unset property reads as 0, so the test for index > 0 keeps a missing calendar or desk
    // from matching.
    if (index > 0 && index == property("calendarIdx").toInt())
        return QStringLiteral("预约日历");
    if (index > 0 && index == deskIndex())
        return QStringLiteral("前台收银台");
    // The desk and calendar numbers lie beyond the module range, so the order of these tests does
    // not change a result.
    if (index >= 1 && index <= navModules.size())
        return moduleDefOf(navModules.at(index - 1)).name;
    return QString();
}

void MainWindow::switchPage(int index)
{
    // Stops group headers, provisional numbers and numbers that buildNav() did not register.
    if (index < 0 || !pages.contains(index))
        return;
    const int reportIdx = property("reportIdx").toInt();
    QWidget *page = pages.value(index);
    // Pages are created on demand, so the window opens without building them all, and a page keeps
    // its state when the user leaves and returns.
    if (!page) {
        if (index == 0) {
            auto *dashboard = new Dashboard(content);
            connect(dashboard, &Dashboard::changePasswordRequested, this, [this] { changePassword(); });
            page = dashboard;
        } else if (index == reportIdx)
            page = new ReportPage(content);
        else if (index == reportIdx + 1)
            page = new SettingsPage(this, content);
        else if (index > 0 && index == property("calendarIdx").toInt())
            page = new BookingsPage(content);
        else if (index == deskIndex())
            page = new DeskPage(schemaDef().roomBoard.json, content);
        else if (index >= 1 && index <= navModules.size())
            page = new ModulePage(navModules.at(index - 1), content);
        else
            return;
        // Replaces the null entry; from now on the same page is found under this number.
        pages.insert(index, page);
        content->addWidget(page);
    }
    content->setCurrentWidget(page);
    setWindowTitle(softwareTitle() + QStringLiteral("  —  ") + pageTitle(index));
    // The overview ignores server changes while hidden and catches up here. Straight after its
    // creation this second reload() is short, because its stamp still matches unless data or day
    // changed in between.
    if (auto *dashboard = qobject_cast<Dashboard *>(page))
        dashboard->reload();
    if (auto *calendarPage = qobject_cast<BookingsPage *>(page))
        calendarPage->reload();
}

void MainWindow::changePassword()
{
    bool ok = false;
    // Cancelling either prompt ends the function with nothing changed, as the password is not
    // written before both have been answered and checked.
    const QString oldPassword = askPassword(this, QStringLiteral("修改密码"), QStringLiteral("原密码"), &ok);
    if (!ok)
        return;
    if (!checkOwnPassword(oldPassword)) {
        niceMsg(NiceDialog::Warning, QStringLiteral("验证失败"), QStringLiteral("原密码不正确"), this);
        return;
    }
    const QString newPassword = askPassword(this, QStringLiteral("修改密码"), QStringLiteral("新密码（至少6位）"), &ok);
    if (!ok)
        return;
    // Six characters pass and five are refused, the same limit the prompt states.
    if (newPassword.size() < 6) {
        niceMsg(NiceDialog::Warning, QStringLiteral("格式错误"), QStringLiteral("新密码至少6位"), this);
        return;
    }
    if (!changeOwnPassword(newPassword)) {
        niceMsg(NiceDialog::Warning, QStringLiteral("修改失败"),
                failureMessage(QStringLiteral("密码未能保存，请稍后重试")), this);
        return;
    }
    // The overview may not have been opened yet, as when a cashier starts at the desk; the stored
    // page is then null and the cast skips the update. Otherwise the notice follows at once,
    // without waiting for a reload.
    if (auto *dashboard = qobject_cast<Dashboard *>(pages.value(0)))
        dashboard->updatePasswordNotice();
    niceMsg(NiceDialog::Info, QStringLiteral("修改成功"), QStringLiteral("密码已更新，请牢记新密码。"), this);
}

void MainWindow::returnToLogin()
{
    // The login dialog runs its own event loop, in which timers continue, so the session hook
    // could fire again for this window. The flag keeps a second login dialog from opening.
    if (loggingOut)
        return;
    loggingOut = true;
    hide();
    LoginDialog login;
    if (login.exec() == QDialog::Accepted) {
        // A new window is needed because the user chip, the status bar and the start page are set
        // up for one user in the constructor. It has no parent and later disposes of itself the
        // same way.
        auto *window = new MainWindow;
        window->show();
    } else {
        // The account is gone: without a new login the program has nobody to work for.
        QCoreApplication::quit();
    }
    // Deleted from the event loop rather than here, so this function can finish on a living
    // object; by then a new window has taken over the session hook.
    deleteLater();
}

void MainWindow::switchUser()
{
    NiceDialog confirm(NiceDialog::Question, QStringLiteral("切换用户"), QStringLiteral("将返回登录界面，确定继续吗？"),
                       this);
    if (confirm.exec() != QDialog::Accepted)
        return;
    leaveSession(SessionEnd::SwitchUser);
    // The next window opens where this one is.
    rememberPlacement();
    hide();
    LoginDialog login;
    if (login.exec() == QDialog::Accepted) {
        auto *window = new MainWindow;
        window->show();
        // This runs inside a click handler of the window's own button, so the window may not be
        // deleted before the handler has returned.
        deleteLater();
    } else {
        show();
    }
}

void MainWindow::quitApp()
{
    NiceDialog confirm(NiceDialog::Question, QStringLiteral("退出系统"),
                       QStringLiteral("确定要退出 ") + softwareTitle() + QStringLiteral(" 吗？"), this);
    if (confirm.exec() != QDialog::Accepted)
        return;
    // The session is ended with its own reason before the event loop is asked to stop; cancelling
    // the question above leaves both untouched.
    leaveSession(SessionEnd::Exit);
    QCoreApplication::quit();
}
