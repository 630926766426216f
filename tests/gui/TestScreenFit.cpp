// SPDX-License-Identifier: GPL-3.0-or-later
// Every window opens whole inside the screen it appears on, at the screen sizes and scale factors people
// have; the book window resizes with its controls whole. Runs once per scale factor (--scale), on offscreen
// screens of these logical sizes side by side.
#include "gui/AboutDialog.h"
#include "gui/ChangePasswordDialog.h"
#include "gui/LoginWindow.h"
#include "gui/PasswordCheckDialog.h"
#include "gui/PasswordGeneratorDialog.h"
#include "gui/RecordBookLayout.h"
#include "gui/UnlockBox.h"
#include "widgets/NoticeBox.h"
#include "widgets/ScreenFit.h"

#include "support/TestEnvironment.h"
#include "support/WindowTestHelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScreen>
#include <QTemporaryFile>
#include <QTest>

#include <cmath>
#include <memory>

namespace
{
    // 1024 x 600 (a small laptop), 1024 x 768, 1366 x 768, 1920 x 1080, and the 960 x 540 that a 1920 x 1080
    // screen at 200 % leaves.
    const QList<QSize> kScreens { { 1024, 600 }, { 1024, 768 }, { 1366, 768 }, { 1920, 1080 }, { 960, 540 } };
    double g_scale = 1.0;

    QScreen* screenOfSize(const QSize& logical)
    {
        for (QScreen* screen : QGuiApplication::screens()) {
            if (std::abs(screen->geometry().width() - logical.width()) <= 1
                && std::abs(screen->geometry().height() - logical.height()) <= 1) {
                return screen;
            }
        }
        return nullptr;
    }

    // Whole and inside: the window's frame within the screen's available area.
    void verifyInside(const QWidget* window, const QScreen* screen)
    {
        const QRect area = screen->availableGeometry();
        QVERIFY2(area.contains(window->frameGeometry()),
            qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 outside %6,%7 %8x%9")
                           .arg(window->objectName())
                           .arg(window->x())
                           .arg(window->y())
                           .arg(window->width())
                           .arg(window->height())
                           .arg(area.x())
                           .arg(area.y())
                           .arg(area.width())
                           .arg(area.height())));
    }

    // Every button and label of the window whole inside it, and no two buttons over each other.
    void verifyControlsWhole(const QWidget* window)
    {
        const auto buttons = window->findChildren<QAbstractButton*>();
        QList<QRect> placed;
        for (const QAbstractButton* button : buttons) {
            if (!button->isVisibleTo(window)) {
                continue;
            }
            const QRect inWindow(button->mapTo(window, QPoint(0, 0)), button->size());
            QVERIFY2(window->rect().contains(inWindow), qPrintable(button->objectName()));
            QVERIFY2(button->width() >= button->fontMetrics().horizontalAdvance(button->text()),
                qPrintable(button->objectName() + QStringLiteral(" cut")));
            for (const QRect& other : std::as_const(placed)) {
                QVERIFY2(!other.intersects(inWindow), qPrintable(button->objectName()));
            }
            placed.append(inWindow);
        }
        for (const QLabel* label : window->findChildren<QLabel*>()) {
            if (label->isVisibleTo(window) && !label->text().isEmpty()) {
                QVERIFY2(window->rect().contains(QRect(label->mapTo(window, QPoint(0, 0)), label->size())),
                    qPrintable(label->objectName()));
            }
        }
    }

    // A window of another program, active on the screen: the program's new windows open on its screen (the
    // offscreen platform's pointer cannot leave the first screen).
    QScreen* pointAt(const QSize& logical, std::unique_ptr<QWidget>& anchor)
    {
        QScreen* screen = screenOfSize(logical);
        if (!screen) {
            return nullptr;
        }
        anchor = std::make_unique<QWidget>();
        anchor->setScreen(screen);
        anchor->setGeometry(QRect(screen->geometry().center(), QSize(40, 30)));
        anchor->show();
        anchor->activateWindow();
        if (!QTest::qWaitFor([&anchor] { return anchor->isActiveWindow(); })) {
            return nullptr;
        }
        return screen;
    }
} // namespace

class TestScreenFit : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { closeAllWindows(); }

    void fitRule_data()
    {
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("fits: centred") << QSize(1089, 528) << QSize(720, 300) << QRect(0, 0, 1366, 728)
                                       << QRect(138, 100, 1089, 528);
        QTest::newRow("too wide: as wide as the area")
            << QSize(1089, 528) << QSize(720, 300) << QRect(100, 0, 1024, 560) << QRect(100, 16, 1024, 528);
        QTest::newRow("too big both ways")
            << QSize(1089, 528) << QSize(720, 300) << QRect(0, 30, 960, 500) << QRect(0, 30, 960, 500);
        QTest::newRow("minimum above the area: top left kept")
            << QSize(1089, 528) << QSize(720, 300) << QRect(10, 20, 640, 280) << QRect(10, 20, 720, 300);
    }
    void fitRule()
    {
        QFETCH(QSize, wanted);
        QFETCH(QSize, minimum);
        QFETCH(QRect, area);
        QFETCH(QRect, expected);
        QCOMPARE(ScreenFit::fit(wanted, minimum, area), expected);
    }

    void bookOpensInside_data() { screens(); }
    void bookOpensInside()
    {
        QFETCH(QSize, logical);
        TestEnvironment env;
        std::unique_ptr<QWidget> anchor;
        QScreen* screen = pointAt(logical, anchor);
        QVERIFY(screen);
        RecordBookWindow* book = openBook();
        QVERIFY(book);
        QTRY_VERIFY(book->isVisible());
        QCOMPARE(book->screen(), screen);
        verifyInside(book, screen);
        const QRect area = screen->availableGeometry();
        // Its layout's size where that fits, else the largest that fits.
        QCOMPARE(book->size(), QSize(1089, 528).boundedTo(area.size()));
        QVERIFY(book->minimumWidth() <= 960 && book->minimumHeight() <= 540);
        verifyControlsWhole(book);
        QVERIFY(book->table()->height() >= RecordBookLayout::MinimumTableHeight);
    }

    void bookResizes()
    {
        TestEnvironment env;
        std::unique_ptr<QWidget> anchor;
        QScreen* screen = pointAt({ 1920, 1080 }, anchor);
        QVERIFY(screen);
        RecordBookWindow* book = openBook();
        QTRY_VERIFY(book->isVisible());
        const QSize before = book->size();
        const int tableBefore = book->table()->height();
        // Taller: the table takes all of it.
        book->resize(before + QSize(0, 200));
        QTRY_COMPARE(book->table()->height(), tableBefore + 200);
        verifyControlsWhole(book);
        // As small as it goes: the buttons wrap, every one whole.
        book->resize(1, 1);
        QCOMPARE(book->size(), book->minimumSize());
        QTRY_VERIFY(book->table()->height() >= RecordBookLayout::MinimumTableHeight);
        verifyControlsWhole(book);
        // The title bar follows the width: its close button at the right edge.
        const QWidget* close = book->findChild<QWidget*>(QStringLiteral("titleBarClose"));
        QVERIFY(close);
        QVERIFY(close->mapTo(book, QPoint(close->width(), 0)).x() >= book->width() - 8);
    }

    void signInWindowsOpenInside_data() { screens(); }
    void signInWindowsOpenInside()
    {
        QFETCH(QSize, logical);
        TestEnvironment env;
        std::unique_ptr<QWidget> anchor;
        QScreen* screen = pointAt(logical, anchor);
        auto* login = static_cast<LoginWindow*>(WindowFlow::instance().openWindow(WindowKind::Login));
        QTRY_VERIFY(login->isVisible());
        QCOMPARE(login->screen(), screen);
        verifyInside(login, screen);
        login->openRegisterWindow();
        SkinnedWindow* reg = WindowFlow::instance().window(WindowKind::Register);
        QVERIFY(reg);
        QTRY_VERIFY(reg->isVisible());
        QCOMPARE(reg->screen(), screen);
        verifyInside(reg, screen);
        verifyControlsWhole(reg);
    }

    void boxesAndDialogsOpenInside_data() { screens(); }
    void boxesAndDialogsOpenInside()
    {
        QFETCH(QSize, logical);
        TestEnvironment env;
        std::unique_ptr<QWidget> anchor;
        QScreen* screen = pointAt(logical, anchor);
        RecordBookWindow* book = openBook();
        QTRY_VERIFY(book->isVisible());
        QTRY_VERIFY(book->isActiveWindow());

        std::vector<std::unique_ptr<QWidget>> windows;
        NoticeRequest longNotice { .heading = QStringLiteral("提示"),
            .body = QStringLiteral("很长的说明。").repeated(80),
            .buttons = { QStringLiteral("确认"), QStringLiteral("取消") } };
        windows.emplace_back(new NoticeBox(longNotice, 1));
        windows.emplace_back(new NoticeBox(NoticeRequest { .heading = QStringLiteral("提示") }, 1));
        windows.emplace_back(new UnlockBox(book));
        windows.emplace_back(new ChangePasswordDialog(book));
        windows.emplace_back(new PasswordGeneratorDialog(book));
        windows.emplace_back(new PasswordCheckDialog(book->table(), book));
        windows.emplace_back(new AboutDialog(book));
        for (const auto& window : windows) {
            window->show();
            QTRY_VERIFY(window->isVisible());
            QCOMPARE(window->screen(), screen);
            verifyInside(window.get(), screen);
            verifyControlsWhole(window.get());
            window->hide();
        }
    }

private:
    static void screens()
    {
        QTest::addColumn<QSize>("logical");
        for (const QSize& size : kScreens) {
            QTest::addRow("%dx%d at %g", size.width(), size.height(), g_scale) << size;
        }
    }
};

// The screens exist before the application does: a configuration file for the offscreen platform, with the
// screens' sizes in device pixels at the scale factor given by --scale (Wine passes on no QT_* variable).
int main(int argc, char** argv)
{
    QList<char*> args;
    for (int i = 0; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if ((arg == "--scale" || arg == "-platform") && i + 1 < argc) {
            if (arg == "--scale") {
                g_scale = QByteArray(argv[i + 1]).toDouble();
            }
            ++i;
            continue;
        }
        args.append(argv[i]);
    }
    QJsonArray screens;
    int x = 0;
    for (const QSize& size : kScreens) {
        const int width = int(std::lround(size.width() * g_scale));
        const int height = int(std::lround(size.height() * g_scale));
        screens.append(QJsonObject { { "name", QStringLiteral("screen%1x%2").arg(size.width()).arg(size.height()) },
            { "x", x }, { "y", 0 }, { "width", width }, { "height", height }, { "logicalDpi", 96 },
            { "logicalBaseDpi", 96 }, { "dpr", 1 } });
        x += width + 100;
    }
    // In the working folder, named without its folder: a platform argument splits at every colon, and a Windows
    // path has one after its drive letter.
    QTemporaryFile config(QStringLiteral("screen-fit-XXXXXX.json"));
    if (!config.open()) {
        return 2;
    }
    config.write(QJsonDocument(QJsonObject { { "screens", screens } }).toJson());
    config.flush();
    QByteArray platform = "offscreen:configfile=" + QFileInfo(config.fileName()).fileName().toUtf8();
    qputenv("QT_SCALE_FACTOR", QByteArray::number(g_scale));
    args.append(const_cast<char*>("-platform"));
    args.append(platform.data());
    int count = int(args.size());
    QApplication app(count, args.data());
    TestScreenFit test;
    return QTest::qExec(&test, count, args.data());
}

#include "TestScreenFit.moc"
