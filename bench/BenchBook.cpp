// SPDX-License-Identifier: GPL-3.0-or-later

// Find and sort on a book of 100,000 rows, in the real window (offscreen): one key typed into the find
// box, to the repaint, within a frame (16 ms); one click on a column title, to the repaint, within 300 ms.
// The same work on the model alone, a clear and a delete with their undo, and CSV export and import of the rows,
// are shown for information. Prints one tab-separated line per figure: figure, median, baseline, baseline
// median, ratio, goal, verdict.
#include "book/RecordBook.h"
#include "book/RecordFinder.h"
#include "book/RecordSorter.h"
#include "book/RecordTableModel.h"
#include "core/Gbk.h"
#include "core/RunDirectory.h"
#include "exchange/CsvFile.h"
#include "gui/AppState.h"
#include "gui/FindBar.h"
#include "gui/RecordBookWindow.h"
#include "gui/RecordTableView.h"
#include "store/StoreFormat.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace
{
    constexpr int kRows = 100000;
    constexpr int kRepetitions = 7;

    [[noreturn]] void die(const char* why)
    {
        std::fprintf(stderr, "bench_book: %s\n", why);
        std::exit(1);
    }

    double median(QList<double> samples)
    {
        std::sort(samples.begin(), samples.end());
        const qsizetype n = samples.size();
        return n == 0 ? 0 : n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    }

    struct Timing {
        QList<double> wall;
        QList<double> cpu;
    };

    double threadCpuMs()
    {
        timespec t {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }

    // Runs the action and the event processing it leaves behind (the repaint included), adding its wall
    // time and the CPU time of this, the user-interface, thread in milliseconds.
    void timed(Timing& timing, const std::function<void()>& action)
    {
        QElapsedTimer timer;
        const double cpu = threadCpuMs();
        timer.start();
        action();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        timing.wall.append(double(timer.nsecsElapsed()) / 1e6);
        timing.cpu.append(threadCpuMs() - cpu);
    }

    void printLine(const QString& figure, double value, double goal)
    {
        const QString verdict
            = goal > 0 ? (value <= goal ? QStringLiteral("pass") : QStringLiteral("FAIL")) : QStringLiteral("info");
        std::printf("%s\t%.2f ms\t-\t-\t-\t%s\t%s\n", qPrintable(figure), value,
            goal > 0 ? qPrintable(QStringLiteral("<= %1 ms").arg(goal)) : "-", qPrintable(verdict));
        std::fflush(stdout);
    }

    // The goal is judged on the thread's CPU time, which is what the user waits on a machine that runs
    // nothing else; the wall time on this machine is shown beside it.
    void printFigure(const QString& figure, const Timing& timing, double goal)
    {
        printLine(figure + QStringLiteral(" (UI thread CPU)"), median(timing.cpu), goal);
        printLine(figure + QStringLiteral(" (wall)"), median(timing.wall), 0);
    }

    // Rows as people keep them: a site's Chinese or Latin name, an account, a password, a phone, an
    // e-mail address, an ID number, a Chinese name and an address; common characters from all of GBK's
    // Chinese range, so that the collation sees many different keys.
    std::array<Text, RecordBook::FieldCount> makeRow(QRandomGenerator& random)
    {
        const auto hanzi = [&random](int count) {
            QString text;
            for (int i = 0; i < count; ++i) {
                text.append(QChar(char16_t(0x4E00 + random.bounded(0x51A5))));
            }
            return Gbk::encode(text);
        };
        const auto latin = [&random](int count) {
            QByteArray text;
            for (int i = 0; i < count; ++i) {
                text.append(char('a' + random.bounded(26)));
            }
            return text;
        };
        const Text site = random.bounded(2) ? hanzi(random.bounded(2, 5)) : latin(random.bounded(3, 10));
        const Text user = latin(random.bounded(4, 12)) + QByteArray::number(random.bounded(1000));
        return { site, user, latin(12), "1" + QByteArray::number(random.bounded(1000000000, 2000000000)),
            user + "@example.com", QByteArray::number(random.bounded(100000000, 999999999)) + "123456789",
            hanzi(random.bounded(2, 4)), "https://www." + latin(8) + ".com/" };
    }

    void fill(RecordTableModel& model)
    {
        QRandomGenerator random(8164);
        model.reserveRows(kRows);
        for (int i = 0; i < kRows; ++i) {
            RecordBook::appendRecord(model, makeRow(random));
        }
        model.flushDeferred();
    }

    void clickTitle(RecordTableView* view, int column)
    {
        QHeaderView* header = view->horizontalHeader();
        const int x = header->sectionViewportPosition(column - 1) + header->sectionSize(column - 1) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // "--only find", "--only sort", "--only history" or "--only csv" runs one part, for a profiler.
    const QStringList args = QCoreApplication::arguments();
    const QString only = args.size() == 3 && args[1] == QStringLiteral("--only") ? args[2] : QString();
    const auto runs = [&only](const char* part) { return only.isEmpty() || only == QLatin1String(part); };
    QTemporaryDir dir;
    RunDirectory::set(dir.path());
    StoreFormat::setKdfCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    AppState& state = appState();
    state.services.frameMs = 0;
    state.services.tickMs = 1;
    state.services.showNoticeBox = [](const NoticeRequest&) { return 1; };

    // The window as sign-in leaves it, without a session: neither find nor sort touches the store.
    RecordBookWindow book;
    book.prepareRecordBook();
    book.show();
    if (!QTest::qWaitForWindowExposed(&book)) {
        die("the book window was not shown");
    }
    QTest::mouseClick(
        book.findChild<QCheckBox*>(QStringLiteral("选择框EX1显示密码")), Qt::LeftButton, {}, QPoint(8, 8));
    RecordTableView* view = book.table();
    RecordTableModel& model = *view->recordModel();
    fill(model);
    view->redrawTable();
    QCoreApplication::processEvents();

    // Find: each key of a few texts typed as a user types them, the first key the widest search.
    if (runs("find")) {
        book.findBar()->open();
        auto* box = book.findBar()->findChild<QLineEdit*>(QStringLiteral("findBox"));
        const QStringList texts { QStringLiteral("example"), QStringLiteral("https://www.q"), QStringLiteral("中国"),
            Gbk::decode(model.cellText(kRows / 2, 8)) };
        Timing keys;
        Timing firstKeys;
        for (int r = 0; r < kRepetitions; ++r) {
            for (const QString& text : texts) {
                box->clear();
                for (const QChar c : text) {
                    timed(keys, [box, c] {
                        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
                    });
                }
                timed(firstKeys, [&] { RecordFinder::matchingRows(model, Gbk::encode(text.left(1))); });
            }
        }
        printFigure(QStringLiteral("find, one key typed to repaint, %L1 rows").arg(kRows), keys, 16);
        printLine(QStringLiteral("find, slowest key (UI thread CPU)"),
            *std::max_element(keys.cpu.cbegin(), keys.cpu.cend()), 0);
        printFigure(QStringLiteral("find, a first key on the model alone, %L1 rows").arg(kRows), firstKeys, 0);
        book.findBar()->close();
    }

    // Sort: each click reverses the order, so each one sorts all rows again.
    struct Column {
        int number;
        const char* name;
    };
    for (const Column column : runs("sort") ? QList<Column> { Column { 2, "账号类别 (Chinese and Latin)" },
                                   Column { 3, "账号 (Latin)" }, Column { 1, "序号 (numbers)" } }
                                            : QList<Column> {}) {
        Timing clicks;
        for (int r = 0; r < kRepetitions; ++r) {
            timed(clicks, [view, column] { clickTitle(view, column.number); });
        }
        if (view->horizontalHeader()->sortIndicatorSection() != column.number - 1) {
            die("the click did not sort");
        }
        printFigure(
            QStringLiteral("sort by %1, click to repaint, %L2 rows").arg(QString::fromUtf8(column.name)).arg(kRows),
            clicks, 300);
    }
    if (runs("sort")) {
        Timing sorts;
        for (int r = 0; r < kRepetitions; ++r) {
            const Qt::SortOrder order = r % 2 ? Qt::DescendingOrder : Qt::AscendingOrder;
            timed(sorts, [&] { RecordSorter::sortRecords(model, 2, order); });
        }
        printFigure(QStringLiteral("sort by 账号类别 on the model alone, %L1 rows").arg(kRows), sorts, 0);
    }

    // The undo history: 清除所有 and a delete of every 300th row, each undone, in the window, to the repaint.
    if (runs("history")) {
        Timing clears;
        Timing clearUndos;
        Timing deletes;
        Timing deleteUndos;
        for (int r = 0; r < kRepetitions; ++r) {
            timed(clears, [&] { book.clearRecordBook(); });
            timed(clearUndos, [&] { book.undo(); });
            for (int row = 1; row <= kRows; row += 300) { // each mark is mirrored for screen readers: a few hundred
                model.setRowSelected(row, true);
            }
            timed(deletes, [&] { book.deleteSelectedRecords(); });
            timed(deleteUndos, [&] { book.undo(); });
            if (model.recordRowCount() != kRows) {
                die("the undo did not bring the rows back");
            }
        }
        printFigure(QStringLiteral("清除所有, %L1 rows").arg(kRows), clears, 0);
        printFigure(QStringLiteral("undo of 清除所有, %L1 rows").arg(kRows), clearUndos, 0);
        printFigure(QStringLiteral("delete every 300th row, %L1 rows").arg(kRows), deletes, 0);
        printFigure(QStringLiteral("undo of that delete, %L1 rows").arg(kRows), deleteUndos, 0);
    }

    // CSV files of the same rows, for information: written, then read and appended to an empty table.
    if (runs("csv")) {
        const QString path = dir.filePath(QStringLiteral("book.csv"));
        Timing exports;
        Timing imports;
        for (int r = 0; r < kRepetitions; ++r) {
            timed(exports, [&] {
                if (!CsvFile::exportTable(path, model)) {
                    die("CSV export failed");
                }
            });
            RecordTableModel back;
            timed(imports, [&] {
                CsvFile::Import import;
                if (!CsvFile::read(path, import, nullptr)) {
                    die("CSV import failed");
                }
                CsvFile::appendTo(import, back);
            });
            if (back.recordRowCount() != kRows) {
                die("CSV import gave the wrong rows");
            }
        }
        printFigure(QStringLiteral("CSV export, %L1 rows").arg(kRows), exports, 0);
        printFigure(QStringLiteral("CSV import, %L1 rows").arg(kRows), imports, 0);
    }
    return 0;
}
