// SPDX-License-Identifier: GPL-3.0-or-later

#include "widgets/Skin.h"
#include "widgets/SkinnedWindow.h"
#include "widgets/TitleBar.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>

namespace
{
    // A window as the program's windows are made: controls first, then the skin.
    class SampleWindow : public SkinnedWindow
    {
    public:
        // The label and button are created before setupSkin runs, and the tests below expect
        // setupSkin to give both of them Skin::titleFont(). The banner covers the top 40 pixels,
        // so it lies under the 30-pixel title bar, which must end up above it.
        SampleWindow(const QString& title, const QSize& size)
        {
            banner = new QLabel(QStringLiteral("账户："), this);
            banner->setGeometry(0, 0, size.width(), 40);
            button = new QPushButton(QStringLiteral("登录"), this);
            // The button spans x 40..96 and y 60..93. This keeps the press points used in
            // leftButtonEvents on the button and off the background.
            button->setGeometry(40, 60, 56, 33);
            setupSkin(title, size);
        }
        QLabel* banner;
        QPushButton* button;
    };
} // namespace

class TestSkinnedWindow : public QObject
{
    Q_OBJECT
private slots:
    void skinAndPlace_data();
    void skinAndPlace();
    void minimiseButton();
    void closeRequests_data();
    void closeRequests();
    void leftButtonEvents_data();
    void leftButtonEvents();
    void checkedBoxShowsItsTick_data();
    void checkedBoxShowsItsTick();
};

void TestSkinnedWindow::skinAndPlace_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QSize>("size");

    QTest::newRow("登录") << "登录" << QSize(367, 153);
    QTest::newRow("建立新用户") << "建立新用户" << QSize(357, 166);
    QTest::newRow("Tavrinel") << "Tavrinel" << QSize(1089, 528);
}

void TestSkinnedWindow::skinAndPlace()
{
    QFETCH(QString, title);
    QFETCH(QSize, size);

    SampleWindow window(title, size);
    window.show();

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The window is centred on the primary screen's full geometry, using integer division. For
    // example, a 1920x1080 screen and a 367x153 window give ((1920-367)/2, (1080-153)/2) = (776,
    // 463).
    QCOMPARE(window.pos(), QPoint((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2));
    QCOMPARE(window.size(), size);
    // Minimum and maximum sizes both equal the requested size, so the window cannot be resized.
    QCOMPARE(window.minimumSize(), size);
    QCOMPARE(window.maximumSize(), size);
    QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(window.isWindow());
    QCOMPARE(window.windowTitle(), title);
    QCOMPARE(window.accessibleName(), title);

    // The title bar is found by its object name and must be the same object that titleBar()
    // returns.
    TitleBar* bar = window.findChild<TitleBar*>(QStringLiteral("窗口EX1"));
    QVERIFY(bar);
    QCOMPARE(bar, window.titleBar());
    QCOMPARE(bar->title(), title);
    QCOMPARE(bar->titleLabel()->text(), title);
    // The title bar sits at the top edge, spans the full window width and is 30 pixels high.
    QCOMPARE(bar->geometry(), QRect(0, 0, size.width(), 30));
    // Raised over the control the layout put under it.
    QWidget* atTop = window.childAt(size.width() / 2, 10);
    // childAt can return one of the bar's own children, such as its title label, so any descendant
    // of the bar is accepted.
    QVERIFY(atTop == bar || bar->isAncestorOf(atTop));
    // The title bar keeps a 12-pixel font, while the controls created before setupSkin get
    // Skin::titleFont().
    QCOMPARE(bar->font().pixelSize(), 12);
    QCOMPARE(window.button->font(), Skin::titleFont());
    QCOMPARE(window.banner->font(), Skin::titleFont());

    auto* minimise = window.findChild<QToolButton*>(QStringLiteral("titleBarMinimise"));
    auto* close = window.findChild<QToolButton*>(QStringLiteral("titleBarClose"));
    QVERIFY(minimise && close);
    // The two title buttons have fixed, different widths: 28 for minimise and 39 for close.
    QCOMPARE(minimise->size(), QSize(28, 20));
    QCOMPARE(close->size(), QSize(39, 20));
    // The names are read through the accessibility interface, which is the path a screen reader
    // takes.
    QCOMPARE(QAccessible::queryAccessibleInterface(minimise)->text(QAccessible::Name), QStringLiteral("最小化"));
    QCOMPARE(QAccessible::queryAccessibleInterface(close)->text(QAccessible::Name), QStringLiteral("关闭"));
    QCOMPARE(QAccessible::queryAccessibleInterface(&window)->text(QAccessible::Name), title);
}

void TestSkinnedWindow::minimiseButton()
{
    SampleWindow window(QStringLiteral("登录"), QSize(367, 153));
    window.show();
    // The window must start out not minimised, so the later check proves the click caused the
    // change.
    QVERIFY(!window.isMinimized());
    QTest::mouseClick(window.titleBar()->minimiseButton(), Qt::LeftButton);
    QVERIFY(window.isMinimized());
}

void TestSkinnedWindow::closeRequests_data()
{
    QTest::addColumn<bool>("byButton");

    QTest::newRow("close button") << true;
    QTest::newRow("close event from elsewhere") << false;
}

void TestSkinnedWindow::closeRequests()
{
    QFETCH(bool, byButton);

    SampleWindow window(QStringLiteral("登录"), QSize(367, 153));
    window.show();
    QSignalSpy requests(&window, &SkinnedWindow::closeRequested);
    if (byButton) {
        QTest::mouseClick(window.titleBar()->closeButton(), Qt::LeftButton);
    } else {
        // close() returns false because the close event is refused. Both paths must emit
        // closeRequested exactly once and leave the window open.
        QVERIFY(!window.close());
    }
    QCOMPARE(requests.count(), 1);
    QVERIFY(window.isVisible()); // the window flow, not the window, decides
}

void TestSkinnedWindow::leftButtonEvents_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("button");
    // events is the number of leftButtonPressed signals expected, and the same number of
    // leftButtonReleased signals.
    QTest::addColumn<int>("events");

    QTest::newRow("over a child button") << "button" << int(Qt::LeftButton) << 1;
    QTest::newRow("over the background") << "window" << int(Qt::LeftButton) << 1;
    QTest::newRow("over a label that passes it on") << "banner" << int(Qt::LeftButton) << 1;
    QTest::newRow("right button") << "button" << int(Qt::RightButton) << 0;
    // other is a separate top-level widget, so a press on it must not reach the skinned window.
    QTest::newRow("in another window") << "other" << int(Qt::LeftButton) << 0;
}

void TestSkinnedWindow::leftButtonEvents()
{
    QFETCH(QString, target);
    QFETCH(int, button);
    QFETCH(int, events);

    SampleWindow window(QStringLiteral("Tavrinel"), QSize(1089, 528));
    QPushButton other(QStringLiteral("其他"));
    window.show();
    other.show();

    QStringList order;
    connect(window.button, &QPushButton::pressed, this, [&] { order << QStringLiteral("control pressed"); });
    connect(window.button, &QPushButton::released, this, [&] { order << QStringLiteral("control released"); });
    connect(&window, &SkinnedWindow::leftButtonPressed, this, [&] { order << QStringLiteral("window pressed"); });
    connect(&window, &SkinnedWindow::leftButtonReleased, this, [&] { order << QStringLiteral("window released"); });

    QWidget* widget = target == QLatin1String("button") ? window.button
        : target == QLatin1String("banner")             ? static_cast<QWidget*>(window.banner)
        : target == QLatin1String("other")              ? static_cast<QWidget*>(&other)
                                                        : &window;
    // (500,300) in the 1089x528 window misses the title bar, banner and button. (5,35) on the
    // banner is below the 30-pixel bar, so it hits the label and not the bar. (5,5) lands inside
    // the button or the other widget.
    const QPoint at = widget == &window ? QPoint(500, 300) : (widget == window.banner ? QPoint(5, 35) : QPoint(5, 5));
    QTest::mousePress(widget, Qt::MouseButton(button), {}, at);
    QTest::mouseRelease(widget, Qt::MouseButton(button), {}, at);
    // This flushes any queued signal delivery before the counts are read.
    QCoreApplication::processEvents();

    QCOMPARE(order.count(QStringLiteral("window pressed")), events);
    QCOMPARE(order.count(QStringLiteral("window released")), events);
    // Order is only checked when the control itself takes the press.
    if (target == QLatin1String("button") && events) {
        // The control handles its own press before the window hears of it.
        QVERIFY(order.indexOf(QStringLiteral("control pressed")) < order.indexOf(QStringLiteral("window pressed")));
        QVERIFY(order.indexOf(QStringLiteral("window pressed")) < order.indexOf(QStringLiteral("window released")));
    }
}

namespace
{
    // The pixels inside the box's indicator, as the skinned window draws them.
    QImage indicatorOf(QCheckBox* box)
    {
        // The indicator rectangle comes from the box's current style, so it follows whatever the
        // skin installed.
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        // The rectangle is trimmed by two pixels on every side, so only the interior is compared.
        // A 13x13 indicator becomes a 9x9 grab.
        return box->grab(indicator.adjusted(2, 2, -2, -2)).toImage();
    }

    int colourCount(const QImage& image)
    {
        // This counts distinct RGB values, so a flat fill counts as 1.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                colours.insert(image.pixel(x, y));
            }
        }
        return static_cast<int>(colours.size());
    }
} // namespace

// A ticked box shows a tick, not a flat fill, whether enabled or disabled (a notice box disables the
// windows behind it while it is open).
void TestSkinnedWindow::checkedBoxShowsItsTick_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::newRow("enabled") << true;
    QTest::newRow("disabled") << false;
}

void TestSkinnedWindow::checkedBoxShowsItsTick()
{
    QFETCH(bool, enabled);
    SampleWindow window(QStringLiteral("Tavrinel"), QSize(300, 200));
    auto* box = new QCheckBox(QStringLiteral("隐藏密码"), &window);
    box->setGeometry(20, 120, 79, 24);
    // The checkbox is added after the constructor's setupSkin, so the skin is applied again to
    // reach it.
    Skin::applyTo(&window);
    window.show();
    // The test waits for the window to be exposed before grabbing, so the grabs show the skinned
    // painting.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Disabling the window also disables the box inside it, which covers the disabled drawing.
    window.setEnabled(enabled);

    box->setChecked(false);
    const QImage unchecked = indicatorOf(box);
    box->setChecked(true);
    const QImage checked = indicatorOf(box);
    QVERIFY(checked != unchecked);
    // A plain colour change would pass the != check, so the test also requires more distinct
    // colours, which a drawn tick adds over its background.
    QVERIFY2(colourCount(checked) > colourCount(unchecked), "the ticked box is one flat colour: no tick");
}

QTEST_MAIN(TestSkinnedWindow)
#include "TestSkinnedWindow.moc"
