// Long output on a large database: the print preview of the whole orders list (its first page, a late page,
// scrolling), and the orders list exported as a workbook; each with the window's longest wait.
// Run by hand: bench_preview DATABASE [preview] [xlsx] [dialogs] [login] (BENCH_PASSWORD: admin's, temp4729 unless
// set). The database (a started bench database, e.g.
// /work/perfdb/started-3M.db) is copied first and never written.
#include "bench/windowprobe.h"
#include "engine/base/background.h"
#include "engine/base/config.h"
#include "engine/base/globals.h"
#include "engine/base/resources.h"
#include "engine/base/sql.h"
#include "engine/datafile/database.h"
#include "engine/lists/modulequery.h"
#include "engine/output/xlsxoutput.h"
#include "engine/schema/modules.h"
#include "engine/startup/initdatabase.h"
#include "ui/accounts/logindialog.h"
#include "ui/modules/modulepage.h"
#include "ui/shell/dashboard.h"
#include "ui/shell/mainwindow.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/tablepreview.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <functional>

namespace {

QTextStream out(stdout);
WindowProbe *probe = nullptr;

double msSince(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

QPushButton *button(QWidget *root, const QString &text)
{
    for (QPushButton *b : root->findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// Runs `answer` on the first modal dialog of kind T to appear (polled from the event loop).
template <typename T> void whenShown(const std::function<void(T *)> &answer)
{
    auto *timer = new QTimer;
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            answer(dialog);
        }
    });
    timer->start();
}

void previewSteps(ModulePage &page)
{
    QElapsedTimer clock;
    probe->take();
    clock.start();
    double opened = -1;
    double openWait = -1;
    whenShown<TablePreviewDialog>([&](TablePreviewDialog *dialog) {
        TablePreview *view = dialog->preview();
        while (view->paintedPages().isEmpty())
            QCoreApplication::processEvents();
        opened = msSince(clock);
        openWait = probe->take();
        const int pages = view->pageCount();
        out << "preview: " << pages << " pages; first page shown in " << opened << " ms, window's longest wait "
            << openWait << " ms\n";
        for (const int target : {pages, pages / 2, 2, pages - 10}) {
            QElapsedTimer step;
            step.start();
            const qsizetype before = view->paintedPages().size();
            dialog->findChild<QSpinBox *>(QStringLiteral("pageBox"))->setValue(target);
            while (view->paintedPages().size() == before)
                QCoreApplication::processEvents();
            out << "  page " << target << " shown in " << msSince(step) << " ms (window's longest wait "
                << probe->take() << " ms), at page " << view->currentPage() + 1 << ", last painted "
                << view->paintedPages().last() + 1 << "\n";
        }
        QElapsedTimer scroll;
        scroll.start();
        for (int i = 0; i < 40; ++i) {
            view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + 200);
            view->viewport()->repaint();
            QCoreApplication::processEvents();
        }
        out << "  40 scroll steps of 200 px with repaint: " << msSince(scroll) << " ms (window's longest wait "
            << probe->take() << " ms), pages painted so far " << view->paintedPages().size() << "\n";
        dialog->reject();
    });
    button(&page, QStringLiteral("打印"))->click();
}

void workbookSteps(ModulePage &page, const QString &path)
{
    setFileDialogHook([path](FileDialogKind, const QString &, const QString &, const QString &) { return path; });
    QElapsedTimer clock;
    double shown = -1;
    double shownWait = -1;
    whenShown<QProgressDialog>([&](QProgressDialog *) {
        shown = msSince(clock);
        shownWait = probe->take();
    });
    // The outcome's message, once the workbook is written.
    auto *done = new QTimer;
    double finished = -1;
    done->setInterval(2);
    QObject::connect(done, &QTimer::timeout, [&, done] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && !qobject_cast<QProgressDialog *>(modal)) {
            finished = msSince(clock);
            done->stop();
            static_cast<QDialog *>(modal)->accept();
        }
    });
    done->start();
    probe->take();
    clock.start();
    page.exportData();
    const double wait = probe->take();
    delete done;
    out << "workbook export: progress shown after " << shown << " ms (longest wait before it " << shownWait
        << " ms); written in " << finished << " ms, " << QFileInfo(path).size() / 1048576
        << " MB; window's longest wait " << wait << " ms\n";
    setFileDialogHook({});
    // The same rows straight through the engine: how long the closing zip takes, which the window used to
    // wait through in one piece.
    ModuleQuery query(findModule(QStringLiteral("orders")));
    const TableSource source = query.listRowsSource([](int, const QString &text) { return text; });
    QElapsedTimer whole;
    double allRead = -1;
    whole.start();
    writeXlsxFileFrom(path, QStringList(8, QStringLiteral("列")), source, SheetLayout(),
                      [&](qint64 done, qint64 total) {
                          if (allRead < 0 && done >= total)
                              allRead = msSince(whole);
                          return true;
                      });
    out << "  engine alone: rows read and written by " << allRead << " ms, workbook closed (zipped) by "
        << msSince(whole) << " ms\n";
}

// How soon each long piece of work shows its dialog: the time from the command to the dialog and the window's
// longest wait until then; each is stopped from its dialog at once.
void dialogSteps(ModulePage &page, const QString &folder)
{
    const QString csv = folder + QStringLiteral("/orders-in.csv");
    {
        QFile f(csv);
        f.open(QIODevice::WriteOnly);
        QByteArray bytes("\xEF\xBB\xBF单号,单据日期,客户/会员,联系电话,金额,支付方式,状态\n");
        for (int i = 0; i < 100000; ++i)
            bytes += QStringLiteral("IN%1,2026-01-02,客户%2,138%3,%4,现金,已结账\n")
                         .arg(i, 8, 10, QLatin1Char('0'))
                         .arg(i % 977)
                         .arg(i, 8, 10, QLatin1Char('0'))
                         .arg(100 + i % 700)
                         .toUtf8();
        f.write(bytes);
    }
    QElapsedTimer clock;
    double shown = -1;
    double wait = -1;
    QString seen;
    QTimer answer;
    answer.setInterval(1);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (shown < 0) {
            shown = msSince(clock);
            wait = probe->take();
            seen = modal->windowTitle();
        }
        if (auto *progress = qobject_cast<QProgressDialog *>(modal))
            progress->cancel();
        else if (auto *preview = qobject_cast<TablePreviewDialog *>(modal))
            preview->reject();
        else if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->accept();
    });
    answer.start();
    struct Step
    {
        QString name;
        QString file;
        std::function<void()> run;
    };
    const QList<Step> steps{
        {QStringLiteral("CSV export"), folder + QStringLiteral("/o.csv"), [&page] { page.exportData(); }},
        {QStringLiteral("workbook export"), folder + QStringLiteral("/o.xlsx"), [&page] { page.exportData(); }},
        {QStringLiteral("print preview"), QString(), [&page] { page.printData(); }},
        {QStringLiteral("CSV import of 100,000"), csv, [&page] { page.importCsv(); }},
    };
    for (const Step &step : steps) {
        const QString file = step.file;
        setFileDialogHook([file](FileDialogKind, const QString &, const QString &, const QString &) { return file; });
        shown = -1;
        probe->take();
        clock.start();
        step.run();
        out << step.name << ": " << seen << " shown after " << shown << " ms, window's longest wait before it " << wait
            << " ms\n";
    }
    setFileDialogHook({});
}

// The login with the password `password`: from the click to the check passed, then to the main window's
// overview settled (every figure arrived).
void loginSteps(const QString &password)
{
    // A warning on the way (the clock behind) is answered and named.
    QTimer answers;
    answers.setInterval(5);
    QObject::connect(&answers, &QTimer::timeout, [] {
        auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (modal && !qobject_cast<LoginDialog *>(modal)) {
            out << "  answered: " << modal->windowTitle() << "\n";
            modal->accept();
        }
    });
    answers.start();
    for (int run = 0; run < 3; ++run) {
        LoginDialog login;
        login.show();
        login.findChild<QLineEdit *>(QStringLiteral("loginUser"))->setText(QStringLiteral("admin"));
        login.findChild<QLineEdit *>(QStringLiteral("loginPassword"))->setText(password);
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        double checked = -1;
        double checkWait = -1;
        QObject::connect(&login, &QDialog::accepted, [&] {
            checked = msSince(clock);
            checkWait = probe->take();
        });
        probe->take();
        clock.start();
        login.doLogin();
        if (checked < 0) {
            out << "login refused\n";
            return;
        }
        login.hide();
        QElapsedTimer after;
        after.start();
        {
            MainWindow window;
            window.resize(1366, 768);
            window.show();
            QCoreApplication::processEvents();
            const double shown = msSince(after);
            auto *dash = window.findChild<Dashboard *>();
            while (dash && dash->property("busy").toBool())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            out << "login: check passed after " << checked << " ms (window's longest wait " << checkWait
                << " ms); main window shown " << shown << " ms later, overview settled " << msSince(after)
                << " ms after the check (window's longest wait " << probe->take() << " ms)\n";
        }
        endSession();
    }
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    if (argc < 2) {
        out << "bench_preview DATABASE [preview] [xlsx] [dialogs] [login]\n";
        return 1;
    }
    SCHEMA() = QJsonDocument::fromJson(schemaText()).object();
    APP_ID() = S(appInfo().value(QStringLiteral("id")), QStringLiteral("app"));
    THEME() = S(appInfo().value(QStringLiteral("theme")), QStringLiteral("#1E6F5C"));
    QTemporaryDir dir;
    EXE_DIR() = dir.path();
    initDatabase();
    const QString path = databasePath();
    DB().close();
    waitForBackgroundWork();
    QFile::remove(path);
    QElapsedTimer copy;
    copy.start();
    QFile::copy(QString::fromLocal8Bit(argv[1]), path);
    out << "copied in " << copy.elapsed() << " ms" << Qt::endl;
    initDatabase();
    CUR_USER() = QJsonObject{{QStringLiteral("id"), 1},
                             {QStringLiteral("user"), QStringLiteral("admin")},
                             {QStringLiteral("name"), QStringLiteral("系统管理员")},
                             {QStringLiteral("role"), QStringLiteral("管理员")}};
    setProgressDelay(0);
    WindowProbe windowProbe;
    probe = &windowProbe;
    ModulePage page(findModule(QStringLiteral("orders")), nullptr);
    page.resize(1366, 768);
    page.show();
    QCoreApplication::processEvents();
    out << countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")) << " orders\n";
    QStringList steps;
    for (int i = 2; i < argc; ++i)
        steps.append(QString::fromLocal8Bit(argv[i]));
    if (steps.isEmpty())
        steps.append(QStringLiteral("preview"));
    if (steps.contains(QStringLiteral("preview"))) {
        for (int run = 0; run < 3; ++run)
            previewSteps(page);
    }
    if (steps.contains(QStringLiteral("xlsx")))
        workbookSteps(page, dir.filePath(QStringLiteral("orders.xlsx")));
    if (steps.contains(QStringLiteral("dialogs")))
        dialogSteps(page, dir.path());
    if (steps.contains(QStringLiteral("login")))
        loginSteps(qEnvironmentVariable("BENCH_PASSWORD", QStringLiteral("temp4729")));
    out.flush();
    DB().close();
    waitForBackgroundWork();
    return 0;
}
