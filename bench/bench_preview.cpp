// Long output on a large database: the print preview of the whole orders list (its first page, a late page,
// scrolling), and the orders list exported as a workbook; each with the window's longest wait.
// Run by hand: bench_preview DATABASE [workbook-rows]. The database (a started bench database, e.g.
// /work/perfdb/started-3M.db) is copied first and never written.
#include "bench/windowprobe.h"
#include "engine/base/background.h"
#include "engine/base/config.h"
#include "engine/base/globals.h"
#include "engine/base/resources.h"
#include "engine/base/sql.h"
#include "engine/datafile/database.h"
#include "engine/schema/modules.h"
#include "engine/startup/initdatabase.h"
#include "ui/modules/modulepage.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/tablepreview.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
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
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    if (argc < 2) {
        out << "bench_preview DATABASE [workbook rows]\n";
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
    out << "copied in " << copy.elapsed() << " ms\n";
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
    for (int run = 0; run < 3; ++run)
        previewSteps(page);
    if (argc > 2)
        workbookSteps(page, dir.filePath(QStringLiteral("orders.xlsx")));
    DB().close();
    waitForBackgroundWork();
    return 0;
}
