// SPDX-License-Identifier: GPL-3.0-or-later

// The whole program at scale: start-up, sign-in and every record-book command on 1,000, 10,000 and
// 100,000 rows in the real windows (offscreen), each against a baseline measured in the same run.
// Prints one tab-separated line per figure: figure, median, baseline, baseline median, ratio, goal, verdict.
//
// Key derivations run at production cost; after sign-in save and load run none. The same commands on an
// empty book (file write and sync, read) are reported apart and taken out of the commands' times; save and
// load are measured once more at the cheapest derivation, where the verdicts are given.
#include "accounts/AccountOperations.h"
#include "accounts/AccountVerifier.h"
#include "book/RecordBook.h"
#include "book/RecordTableModel.h"
#include "core/Gbk.h"
#include "core/RunDirectory.h"
#include "exchange/ExchangeFormat.h"
#include "gui/AppState.h"
#include "gui/LoginWindow.h"
#include "gui/RecordBookWindow.h"
#include "gui/RecordTableView.h"
#include "gui/WindowFlow.h"
#include "store/AccountDirectory.h"
#include "store/StoreFormat.h"
#include "widgets/EditBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

namespace
{
    constexpr int kRepetitions = 5;
    constexpr int kStartRepetitions = 10;
    const int kSizes[] = { 1000, 10000, 100000 };
    constexpr int kLargest = 100000;
    const QByteArray kAccount = "bench";
    const QString kPassword = QStringLiteral("bench login secret");

    [[noreturn]] void die(const QString& why)
    {
        std::fprintf(stderr, "bench_app: %s\n", qPrintable(why));
        std::exit(1);
    }

    double median(QList<double> samples)
    {
        std::sort(samples.begin(), samples.end());
        const qsizetype n = samples.size();
        return n == 0 ? 0 : n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    }

    QString ms(double v)
    {
        return QString::number(v, 'f', v < 10 ? 2 : 1) + QStringLiteral(" ms");
    }

    void printRow(const QString& figure, const QString& value, const QString& baseline, const QString& baseValue,
        const QString& ratio, const QString& goal, const QString& verdict)
    {
        const QStringList cells { figure, value, baseline, baseValue, ratio, goal, verdict };
        std::printf("%s\n", qPrintable(cells.join(QLatin1Char('\t'))));
        std::fflush(stdout);
    }

    // A figure against its baseline; goal 0 prints the ratio for information only.
    void printRatio(const QString& figure, double value, const QString& baseline, double baseValue, double goal)
    {
        const double ratio = baseValue > 0 ? value / baseValue : 0;
        printRow(figure, ms(value), baseline, ms(baseValue), QString::number(ratio, 'f', 2) + QStringLiteral("x"),
            goal > 0 ? QStringLiteral("<= %1x").arg(goal) : QStringLiteral("-"),
            goal > 0 ? (ratio <= goal ? QStringLiteral("pass") : QStringLiteral("FAIL")) : QStringLiteral("info"));
    }

    void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // Runs the action and the event processing it leaves behind (the repaint included); milliseconds.
    double timed(const std::function<void()>& action)
    {
        QElapsedTimer timer;
        timer.start();
        action();
        settle();
        return double(timer.nsecsElapsed()) / 1e6;
    }

    // Fixed rows: ASCII and GBK Chinese cells of 0 to about 24 bytes, some empty, whole through the
    // exchange text.
    QVector<ExchangeFormat::Row> makeRows(int count)
    {
        QRandomGenerator random(8164);
        const QList<Text> hanzi = { Gbk::encode(QStringLiteral("账")), Gbk::encode(QStringLiteral("号")),
            Gbk::encode(QStringLiteral("密")), Gbk::encode(QStringLiteral("码")), Gbk::encode(QStringLiteral("网")) };
        const QByteArray ascii = "abcdefghijklmnopqrstuvwxyz0123456789@.-_:/";
        QVector<ExchangeFormat::Row> rows(count);
        for (ExchangeFormat::Row& row : rows) {
            for (Text& cell : row) {
                if (random.bounded(6) == 0) {
                    continue;
                }
                const int length = random.bounded(1, 24);
                const bool chinese = random.bounded(3) == 0;
                while (cell.size() < length) {
                    cell.append(chinese ? hanzi.at(random.bounded(hanzi.size()))
                                        : QByteArray(1, ascii.at(random.bounded(ascii.size()))));
                }
                cell.replace("--", "-_");
                if (cell.endsWith('-')) {
                    cell.back() = '_';
                }
            }
        }
        return rows;
    }

    qint64 textBytes(const QVector<ExchangeFormat::Row>& rows)
    {
        qint64 total = 0;
        for (const ExchangeFormat::Row& row : rows) {
            for (const Text& cell : row) {
                total += cell.size();
            }
        }
        return total;
    }

    struct Answers {
        QString importPath;
        QString exportPath;

        void install(Services& services)
        {
            services.frameMs = 0;
            services.tickMs = 1;
            // The first button, but for a save over rows not read yet: the bench's rows are the book.
            services.showNoticeBox = [](const NoticeRequest& request) {
                const qsizetype saveAnyway = request.buttons.indexOf(QStringLiteral("仍然保存"));
                return saveAnyway >= 0 ? static_cast<int>(saveAnyway) + 1 : 1;
            };
            services.chooseImportFile = [this](QWidget*, const QString&) { return importPath; };
            services.chooseExportFile = [this](QWidget*, const QString&) { return exportPath; };
            services.openUrl = [](const QUrl&) { return true; };
        }
    };

    void closeAllWindows()
    {
        WindowFlow& windows = WindowFlow::instance();
        for (WindowKind kind : { WindowKind::Register, WindowKind::RecordBook, WindowKind::Login }) {
            windows.closeWindow(kind);
        }
        while (windows.anyWindowPresent()) {
            QCoreApplication::processEvents();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    LoginWindow* openLogin()
    {
        auto* login = static_cast<LoginWindow*>(WindowFlow::instance().openWindow(WindowKind::Login));
        login->accountBox()->setText(QString::fromLatin1(kAccount));
        login->passwordBox()->setText(kPassword);
        settle();
        return login;
    }

    RecordBookWindow* openBook()
    {
        WindowFlow& windows = WindowFlow::instance();
        openLogin();
        Session session = AccountOperations::openSession(kAccount, SecureBytes::fromByteArray(kPassword.toUtf8()));
        auto* book = qobject_cast<RecordBookWindow*>(windows.openWindow(WindowKind::RecordBook, &session));
        windows.closeWindow(WindowKind::Login);
        while (windows.window(WindowKind::Login)) {
            QCoreApplication::processEvents();
        }
        settle();
        return book;
    }

    void click(QWidget* window, const char* name)
    {
        auto* button = window->findChild<QAbstractButton*>(QString::fromUtf8(name));
        if (!button) {
            die(QStringLiteral("no control %1").arg(QString::fromUtf8(name)));
        }
        if (qobject_cast<QCheckBox*>(button)) {
            QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
        } else {
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }

    void expectRows(RecordBookWindow* book, int rows, const char* after)
    {
        if (book->table()->rowCount() != rows || book->table()->model()->rowCount() != rows) {
            die(QStringLiteral("%1 rows after %2, expected %3")
                    .arg(book->table()->rowCount())
                    .arg(QString::fromUtf8(after))
                    .arg(rows));
        }
    }

    // One key derivation of a store at production cost; milliseconds.
    double deriveStoreKey()
    {
        unsigned char key[crypto_aead_xchacha20poly1305_ietf_KEYBYTES];
        unsigned char salt[crypto_pwhash_SALTBYTES];
        randombytes_buf(salt, sizeof salt);
        const QByteArray password = kPassword.toUtf8();
        QElapsedTimer timer;
        timer.start();
        if (crypto_pwhash(key, sizeof key, password.constData(), password.size(), salt,
                crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13)
            != 0) {
            die(QStringLiteral("key derivation failed"));
        }
        return double(timer.nsecsElapsed()) / 1e6;
    }

    double verifyAccountPassword(const QByteArray& verifier)
    {
        const QByteArray password = kPassword.toUtf8();
        QElapsedTimer timer;
        timer.start();
        if (!AccountVerifier::verify(verifier, password)) {
            die(QStringLiteral("verifier refused the password"));
        }
        return double(timer.nsecsElapsed()) / 1e6;
    }

    // Start-up as separate processes: each pays the same process and QApplication start, as a user does.
    double startProcess(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer timer;
        timer.start();
        process.start(program, arguments);
        QByteArray out;
        while (!out.contains("idle\n")) {
            if (!process.waitForReadyRead(30000)) {
                die(QStringLiteral("%1 printed no \"idle\"").arg(program));
            }
            out += process.readAllStandardOutput();
        }
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        process.waitForFinished(30000);
        return elapsed;
    }

    // Save and load of an empty book, as samples of save times and of load times. Twice the usual
    // repetitions: the key derivations swing more than the commands' own work.
    std::pair<QList<double>, QList<double>> timeEmptyBook()
    {
        QList<double> saves;
        QList<double> loads;
        for (int i = 0; i < 2 * kRepetitions; ++i) {
            RecordBookWindow* book = openBook();
            click(book, "选择框EX1显示密码");
            settle();
            saves.append(timed([book] { click(book, "按钮EX1保存"); }));
            loads.append(timed([book] { click(book, "按钮EX1读取"); }));
            expectRows(book, 0, "load of an empty book");
            closeAllWindows();
        }
        return { saves, loads };
    }

    // Writes the rows as the import file and returns the baseline: the median time of building the same
    // rows in a model alone from prepared texts.
    double prepareRows(const QVector<ExchangeFormat::Row>& rows, const QString& importPath)
    {
        {
            QFile file(importPath);
            const Text text = ExchangeFormat::build(rows);
            if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
                die(QStringLiteral("cannot write the import file"));
            }
        }
        const qsizetype n = rows.size();
        QList<RecordTableModel::RowTexts> prepared;
        prepared.reserve(n);
        for (qsizetype r = 0; r < n; ++r) {
            RecordTableModel::RowTexts texts;
            texts[0] = QByteArray::number(r + 1);
            for (int f = 0; f < RecordBook::FieldCount; ++f) {
                texts[size_t(f) + 1] = rows[r][size_t(f)];
            }
            texts[9] = RecordBook::buttonCaption();
            prepared.append(texts);
        }
        QList<double> baseSamples;
        for (int i = 0; i < kRepetitions; ++i) {
            RecordTableModel model;
            for (int c = 0; c < RecordTableModel::CellCount; ++c) {
                model.addColumn(100, QStringLiteral("c"), RecordTableModel::ColumnKind::Editable);
            }
            baseSamples.append(timed([&] { model.appendRows(prepared); }));
            if (model.rowCount() != n) {
                die(QStringLiteral("baseline model holds the wrong rows"));
            }
        }
        return median(baseSamples);
    }

    // Save and load again at the cheapest key derivation, less the same commands on an empty book. The
    // constants are then a few milliseconds and steady, and nothing can run beside a derivation: the
    // figures are an upper bound of what the commands add to their derivations at production cost.
    void saveAndLoadAtCheapestKdf(Answers& answers, const QTemporaryDir& dir, const QMap<int, double>& baselines)
    {
        StoreFormat::setKdfCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        const auto [emptySaves, emptyLoads] = timeEmptyBook();
        const double emptySave = median(emptySaves);
        const double emptyLoad = median(emptyLoads);
        QMap<int, double> cheapSave;
        QMap<int, double> cheapLoad;
        for (const int n : { 10000, kLargest }) {
            answers.importPath = dir.filePath(QStringLiteral("import-%1.txt").arg(n));
            QList<double> saves;
            QList<double> loads;
            for (int i = 0; i < kRepetitions; ++i) {
                RecordBookWindow* book = openBook();
                click(book, "选择框EX1显示密码");
                click(book, "按钮EX1导入账号密码");
                expectRows(book, n, "import");
                // Each command is timed from an idle window: the import's own repaint is not the save's.
                settle();
                saves.append(timed([book] { click(book, "按钮EX1保存"); }) - emptySave);
                click(book, "按钮EX1清除所有");
                settle();
                loads.append(timed([book] { click(book, "按钮EX1读取"); }) - emptyLoad);
                expectRows(book, n, "load");
                closeAllWindows();
            }
            cheapSave[n] = median(saves);
            cheapLoad[n] = median(loads);
            const QString base = QStringLiteral("model appendRows, %L1 rows").arg(n);
            // The store's own goals (against one seal and one write, or one read and one open) are bench_store's;
            // here the whole command is shown against filling the model alone, for information.
            printRatio(QStringLiteral("save at cheapest KDF (less empty save), %L1 rows").arg(n), cheapSave[n], base,
                baselines[n], 0);
            printRatio(QStringLiteral("load at cheapest KDF (less empty load), %L1 rows").arg(n), cheapLoad[n], base,
                baselines[n], 0);
        }
        for (const auto& [command, figures] : { std::pair { QStringLiteral("save at cheapest KDF"), cheapSave },
                 std::pair { QStringLiteral("load at cheapest KDF"), cheapLoad } }) {
            const double growth = figures[10000] > 0 ? figures[kLargest] / figures[10000] : 0;
            printRow(QStringLiteral("growth 10,000 -> 100,000 rows, %1").arg(command), ms(figures[kLargest]),
                QStringLiteral("10,000 rows"), ms(figures[10000]),
                QString::number(growth, 'f', 1) + QStringLiteral("x"), QStringLiteral("<= 15x (linear)"),
                growth <= 15 ? QStringLiteral("pass") : QStringLiteral("FAIL"));
        }
    }

    int memoryChild(const QString& runDir);
} // namespace

int main(int argc, char** argv)
{
    // The commands run in a heap set up as main() sets it up.
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args.at(1) == QStringLiteral("--memory")) {
        return memoryChild(args.at(2));
    }

    QTemporaryDir dir;
    RunDirectory::set(dir.path());
    AppState& state = appState();
    Answers answers;
    answers.install(state.services);

    // The account directory and one account, at production cost.
    AccountDirectory directory(dir.path(), "pelvoru8164");
    bool taken = false;
    if (!directory.ensure()
        || directory.add({ kAccount, AccountVerifier::makeVerifier(kPassword.toUtf8()) }, &taken) != StoreError::None) {
        die(QStringLiteral("cannot register the account"));
    }

    // "--save-load": only the verdicts on save and load, for working on them.
    if (args.contains(QStringLiteral("--save-load"))) {
        QMap<int, double> baselines;
        for (const int n : { 10000, kLargest }) {
            baselines[n] = prepareRows(makeRows(n), dir.filePath(QStringLiteral("import-%1.txt").arg(n)));
        }
        saveAndLoadAtCheapestKdf(answers, dir, baselines);
        closeAllWindows();
        return 0;
    }

    // Start-up.
    {
        const QString probe = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_start");
        QList<double> login;
        QList<double> bare;
        for (int i = 0; i < kStartRepetitions; ++i) {
            login.append(startProcess(probe, { QStringLiteral("login"), dir.path() }));
            bare.append(startProcess(probe, { QStringLiteral("bare") }));
        }
        printRatio(QStringLiteral("start-up to login window idle (process)"), median(login),
            QStringLiteral("bare 367x153 QWidget (process)"), median(bare), 2);
    }

    // Key derivations at production cost.
    QList<double> derivations;
    QList<double> verifications;
    const QByteArray verifier = AccountVerifier::makeVerifier(kPassword.toUtf8());
    for (int i = 0; i < kRepetitions; ++i) {
        derivations.append(deriveStoreKey());
        verifications.append(verifyAccountPassword(verifier));
    }
    const double kdf = median(derivations);
    const double signInKdf = kdf + median(verifications);

    // Sign-in: the click on the login button to the record book shown.
    {
        closeAllWindows();
        openBook(); // creates the personal store once; sign-ins below find it
        closeAllWindows();
        QList<double> samples;
        for (int i = 0; i < kRepetitions; ++i) {
            LoginWindow* login = openLogin();
            samples.append(timed([login] { click(login, "按钮EX1_登录"); }));
            auto* book = WindowFlow::instance().window(WindowKind::RecordBook);
            if (!book || !book->isVisible()) {
                die(QStringLiteral("sign-in did not show the record book"));
            }
            closeAllWindows();
        }
        const double signIn = median(samples);
        const double share = signInKdf / signIn;
        printRow(QStringLiteral("sign-in, click to record book shown"), ms(signIn),
            QStringLiteral("key derivations (verify + store open)"), ms(signInKdf),
            QString::number(share * 100, 'f', 0) + QStringLiteral(" % KDF"), QStringLiteral(">= 70 % KDF"),
            share >= 0.7 ? QStringLiteral("pass") : QStringLiteral("FAIL"));
    }
    printRow(QStringLiteral("one store key derivation (Argon2id, interactive)"), ms(kdf), QStringLiteral("-"),
        QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("info"));

    // What sign-in spends besides key derivations: the record book window itself.
    {
        QList<double> samples;
        for (int i = 0; i < kRepetitions; ++i) {
            openLogin();
            samples.append(timed([] { WindowFlow::instance().openWindow(WindowKind::RecordBook); }));
            closeAllWindows();
        }
        printRow(QStringLiteral("record book window opened (part of sign-in, no KDF)"), ms(median(samples)),
            QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("info"));
    }

    // The constant part of save and load, key derivations included: the same commands on an empty book.
    // The commands' figures below are their times less these.
    double saveConstant = 0;
    double loadConstant = 0;
    // Half the spread of each constant's samples: a figure less its constant is only known to about this.
    QMap<QString, double> uncertainty;
    {
        const auto [saves, loads] = timeEmptyBook();
        saveConstant = median(saves);
        loadConstant = median(loads);
        const auto halfSpread = [](const QList<double>& samples) {
            const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
            return (*high - *low) / 2;
        };
        uncertainty[QStringLiteral("save (less empty save)")] = halfSpread(saves);
        uncertainty[QStringLiteral("load (less empty load)")] = halfSpread(loads);
        printRow(QStringLiteral("save, empty book (constant: file write and sync)"), ms(saveConstant),
            QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("info"));
        printRow(QStringLiteral("load, empty book (constant: file read)"), ms(loadConstant), QStringLiteral("-"),
            QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("info"));
    }

    const QStringList commands { QStringLiteral("import"), QStringLiteral("show passwords"), QStringLiteral("export"),
        QStringLiteral("save (less empty save)"), QStringLiteral("hide passwords"),
        QStringLiteral("select every other row"), QStringLiteral("delete selected"), QStringLiteral("clear all"),
        QStringLiteral("load (less empty load)") };
    QMap<int, QMap<QString, double>> results;
    QMap<int, double> baselines;
    for (const int n : kSizes) {
        const QVector<ExchangeFormat::Row> rows = makeRows(n);
        answers.importPath = dir.filePath(QStringLiteral("import-%1.txt").arg(n));
        answers.exportPath = dir.filePath(QStringLiteral("export-%1.txt").arg(n));
        baselines[n] = prepareRows(rows, answers.importPath);

        QMap<QString, QList<double>> samples;
        for (int i = 0; i < kRepetitions; ++i) {
            RecordBookWindow* book = openBook();
            if (!book->isHiding()) {
                die(QStringLiteral("the book did not open in hiding mode"));
            }
            samples[commands[0]].append(timed([book] { click(book, "按钮EX1导入账号密码"); }));
            expectRows(book, n, "import");
            samples[commands[1]].append(timed([book] { click(book, "选择框EX1显示密码"); }));
            if (book->isHiding() || book->table()->getCellText(1, RecordBook::PasswordColumn) != rows[0][2]) {
                die(QStringLiteral("passwords not shown"));
            }
            samples[commands[2]].append(timed([book] { click(book, "按钮EX1导出账号密码"); }));
            if (QFileInfo(answers.exportPath).size() != QFileInfo(answers.importPath).size()) {
                die(QStringLiteral("export wrote the wrong size"));
            }
            samples[commands[3]].append(timed([book] { click(book, "按钮EX1保存"); }) - saveConstant);
            samples[commands[4]].append(timed([book] { click(book, "选择框EX1显示密码"); }));
            // Hiding changes what the cells show, not what they hold.
            const QModelIndex password = book->table()->recordModel()->index(0, RecordBook::PasswordColumn - 1);
            if (password.data(Qt::DisplayRole).toString() != Gbk::decode(RecordBook::passwordMask())) {
                die(QStringLiteral("passwords not hidden"));
            }
            samples[commands[1]].append(timed([book] { click(book, "选择框EX1显示密码"); }));
            RecordTableView* view = book->table();
            samples[commands[5]].append(timed([view, n] {
                for (int r = 1; r <= n; r += 2) {
                    view->setRowSelected(r, true);
                }
            }));
            samples[commands[6]].append(timed([book] { click(book, "按钮EX1删除该行"); }));
            expectRows(book, n / 2, "delete");
            if (view->getCellText(n / 2, RecordBook::NumberColumn) != QByteArray::number(n / 2)) {
                die(QStringLiteral("rows not renumbered"));
            }
            samples[commands[7]].append(timed([book] { click(book, "按钮EX1清除所有"); }));
            expectRows(book, 0, "clear all");
            samples[commands[8]].append(timed([book] { click(book, "按钮EX1读取"); }) - loadConstant);
            expectRows(book, n, "load");
            closeAllWindows();
        }
        for (const QString& command : commands) {
            results[n][command] = median(samples[command]);
        }
        const QString base = QStringLiteral("model appendRows, %L1 rows").arg(n);
        for (const QString& command : commands) {
            // Save and load less their constants swing with the key derivations: their verdicts are
            // given below, at the cheapest derivation.
            const bool swings = uncertainty.contains(command);
            printRatio(QStringLiteral("%1, %L2 rows").arg(command).arg(n), results[n][command], base, baselines[n],
                n == kLargest && !swings ? 3 : 0);
        }
        if (n == kLargest) {
            printRow(QStringLiteral("whole import, %L1 rows").arg(n), ms(results[n][commands[0]]), QStringLiteral("-"),
                QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("<= 2000 ms"),
                results[n][commands[0]] <= 2000 ? QStringLiteral("pass") : QStringLiteral("FAIL"));
        }
    }

    saveAndLoadAtCheapestKdf(answers, dir, baselines);

    // Growth from 10,000 to 100,000 rows: ten times the rows may cost about ten times the time. A figure
    // less a constant is no measure of growth while the smaller one lies within the constant's swing.
    for (const QString& command : commands) {
        const double small = results[10000][command];
        const double large = results[kLargest][command];
        const double growth = small > 0 ? large / small : 0;
        const bool measurable = small > uncertainty.value(command, 0);
        printRow(QStringLiteral("growth 10,000 -> 100,000 rows, %1").arg(command), ms(large),
            QStringLiteral("10,000 rows"), ms(small),
            measurable ? QString::number(growth, 'f', 1) + QStringLiteral("x")
                       : QStringLiteral("within +-%1").arg(ms(uncertainty.value(command))),
            QStringLiteral("<= 15x (linear)"),
            !measurable        ? QStringLiteral("info")
                : growth <= 15 ? QStringLiteral("pass")
                               : QStringLiteral("FAIL"));
    }

    // Peak memory, in a child process whose high-water mark covers only the import of the largest book.
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--memory"), dir.path() });
        if (!child.waitForFinished(600000) || child.exitCode() != 0) {
            die(QStringLiteral("memory child failed"));
        }
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split('\t');
        if (fields.size() != 2) {
            die(QStringLiteral("memory child printed no figures"));
        }
        const double before = fields[0].toDouble() / 1024;
        const double peak = fields[1].toDouble() / 1024;
        const double texts = double(textBytes(makeRows(kLargest))) / (1024 * 1024);
        const double ratio = (peak - before) / texts;
        printRow(QStringLiteral("peak memory over idle book, %L1 rows imported").arg(kLargest),
            QString::number(peak - before, 'f', 1) + QStringLiteral(" MiB"), QStringLiteral("bytes of the cell texts"),
            QString::number(texts, 'f', 1) + QStringLiteral(" MiB"),
            QString::number(ratio, 'f', 2) + QStringLiteral("x"), QStringLiteral("<= 4x"),
            ratio <= 4 ? QStringLiteral("pass") : QStringLiteral("FAIL"));
    }

    closeAllWindows();
    return 0;
}

namespace
{
    qint64 statusKb(const char* key)
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly)) {
            return -1;
        }
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(key)) {
                return line.mid(qstrlen(key)).trimmed().split(' ').first().toLongLong();
            }
        }
        return -1;
    }

    // Prints the resident size of the idle book and the high-water mark through the import of the
    // largest book, in KiB.
    int memoryChild(const QString& runDir)
    {
        RunDirectory::set(runDir);
        Answers answers;
        answers.importPath = runDir + QStringLiteral("/import-%1.txt").arg(kLargest);
        answers.install(appState().services);
        RecordBookWindow* book = openBook();
        const qint64 before = statusKb("VmRSS:");
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1) {
            die(QStringLiteral("cannot reset the high-water mark"));
        }
        reset.close();
        timed([book] { click(book, "按钮EX1导入账号密码"); });
        expectRows(book, kLargest, "import");
        const qint64 peak = statusKb("VmHWM:");
        std::printf("%lld\t%lld\n", static_cast<long long>(before), static_cast<long long>(peak));
        closeAllWindows();
        return 0;
    }
} // namespace
