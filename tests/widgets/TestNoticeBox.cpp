// SPDX-License-Identifier: GPL-3.0-or-later

#include "widgets/NoticeBox.h"
#include "widgets/Skin.h"
#include "widgets/TitleBar.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace
{
    // The tick length passed to showModal; each tick takes 1000 ms off a countdown, so a 3000 ms
    // countdown here ends after three short ticks rather than three seconds.
    const int FastTick = 5;

    NoticeBox* openBox()
    {
        // showModal blocks, so tests reach the box only as the active modal widget; qobject_cast
        // yields null if another kind of modal widget is active.
        return qobject_cast<NoticeBox*>(QApplication::activeModalWidget());
    }

    // Runs check on the box once it is open. A failed check closes the box so the test cannot hang.
    void whenOpen(std::function<void(NoticeBox*)> check)
    {
        // A zero-delay timer fires only once an event loop runs, here the box's own loop inside
        // showModal, so check always sees the open box.
        QTimer::singleShot(0, qApp, [check] {
            NoticeBox* box = openBox();
            // QVERIFY2 returns from the lambda on failure, before check can run on a null box.
            QVERIFY2(box, "no notice box is open");
            check(box);
            if (QTest::currentTestFailed() && box->isVisible()) {
                box->done(-1);
            }
        });
    }

    QToolButton* closeButtonOf(NoticeBox* box)
    {
        // Returns null if the box has no such button, which closeControl checks before clicking.
        return box->findChild<QToolButton*>(QStringLiteral("titleBarClose"));
    }

    QString caption(NoticeBox* box, int number)
    {
        // Buttons are numbered from 1 in their object names, matching the numbers showModal
        // returns and button() takes; a missing button gives a placeholder that no expected
        // caption equals.
        auto* button = box->findChild<QPushButton*>(QStringLiteral("noticeButton%1").arg(number));
        return button ? button->text() : QStringLiteral("<missing>");
    }

    // What a screen reader reads for the button.
    QString spokenCaption(NoticeBox* box, int number)
    {
        auto* button = box->findChild<QPushButton*>(QStringLiteral("noticeButton%1").arg(number));
        QAccessibleInterface* accessible = button ? QAccessible::queryAccessibleInterface(button) : nullptr;
        // The accessible name is compared with the captions, so a countdown suffix must reach
        // screen readers as well as the visible text.
        return accessible ? accessible->text(QAccessible::Name) : QStringLiteral("<missing>");
    }
} // namespace

class TestNoticeBox : public QObject
{
    Q_OBJECT
private slots:
    void clickingAButton_data();
    void clickingAButton();
    void closeControl_data();
    void closeControl();
    void boxWithoutButtons();
    void clickDuringCountdown();
    void countdownRunsOut_data();
    void countdownRunsOut();
    void otherWindowsDisabledWhileOpen();
    void headingWithLineBreak();
    void windowSettingsAndSize();
    void queuedCallsRunWhileOpen();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
};

// Captions are checked in list order, then the given button is clicked, and showModal must return
// its number.
void TestNoticeBox::clickingAButton_data()
{
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<int>("clicked");

    QTest::newRow("second of confirm or cancel") << QStringList { "确认", "取消" } << 2;
    QTest::newRow("first of the save choice") << QStringList { "确认保存", "取消保存" } << 1;
    QTest::newRow("single confirm") << QStringList { "确认" } << 1;
}

void TestNoticeBox::clickingAButton()
{
    QFETCH(QStringList, buttons);
    QFETCH(int, clicked);

    whenOpen([&](NoticeBox* box) {
        for (int i = 0; i < buttons.size(); ++i) {
            QCOMPARE(caption(box, i + 1), buttons.at(i));
        }
        QTest::mouseClick(box->button(clicked), Qt::LeftButton);
    });
    // The braced fields are heading, body, button captions, default button and countdown length in
    // ms, as the other tests check; 0 and 0 give no countdown.
    QCOMPARE(NoticeBox::showModal({ QStringLiteral("提示"), QStringLiteral("是否保存？"), buttons, 0, 0 }, FastTick),
        clicked);
}

void TestNoticeBox::closeControl_data()
{
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<int>("defaultButton");
    QTest::addColumn<int>("autoCloseMs");

    QTest::newRow("confirmation") << QStringList { "确认", "取消" } << 0 << 0;
    QTest::newRow("during a countdown") << QStringList { "确认" } << 1 << 3000;
}

// The close control ends the box with 0, which is no button's number, even while a countdown on a
// default button is running.
void TestNoticeBox::closeControl()
{
    QFETCH(QStringList, buttons);
    QFETCH(int, defaultButton);
    QFETCH(int, autoCloseMs);

    whenOpen([](NoticeBox* box) {
        QVERIFY(closeButtonOf(box));
        QVERIFY(closeButtonOf(box)->isVisible());
        QTest::mouseClick(closeButtonOf(box), Qt::LeftButton);
    });
    // A long tick: the countdown must not be what ends the box.
    QCOMPARE(NoticeBox::showModal(
                 { QStringLiteral("提示 :"), QStringLiteral("正文"), buttons, defaultButton, autoCloseMs }, 60000),
        0);
}

// With no captions no push button is made, the body is shown, the minimise control is hidden, and
// the close control is the only way out, giving 0.
void TestNoticeBox::boxWithoutButtons()
{
    whenOpen([](NoticeBox* box) {
        QVERIFY(!box->findChild<QPushButton*>());
        QVERIFY(box->findChild<QLabel*>(QStringLiteral("noticeBody"))->isVisible());
        QVERIFY(!box->titleBar()->minimiseButton()->isVisible());
        QTest::mouseClick(closeButtonOf(box), Qt::LeftButton);
    });
    QCOMPARE(NoticeBox::showModal({ QStringLiteral("提示 :"),
                                      QStringLiteral("请解压到一个单独文件夹使用，以方便建立读取数据库"), {}, 0, 0 },
                 FastTick),
        0);
}

void TestNoticeBox::clickDuringCountdown()
{
    int ticks = 0;
    whenOpen([&](NoticeBox* box) {
        QCOMPARE(caption(box, 1), QStringLiteral("确认 (3秒)"));
        // The first tick reports 2000 ms left, and the caption has gone from 3 to 2 seconds;
        // clicking then returns 1 and must stop further ticks.
        connect(box, &NoticeBox::countdownTicked, box, [&ticks, box](int remaining) {
            ++ticks;
            QCOMPARE(remaining, 2000);
            QCOMPARE(caption(box, 1), QStringLiteral("确认 (2秒)"));
            QTest::mouseClick(box->button(1), Qt::LeftButton);
        });
    });
    QCOMPARE(
        NoticeBox::showModal(
            { QStringLiteral("提示 :"), QStringLiteral("登录成功"), { QStringLiteral("确认") }, 1, 3000 }, FastTick),
        1);
    QCOMPARE(ticks, 1); // the click stopped the tick
}

// captions lists what the default button shows at open and after each tick that leaves time: 3000
// ms gives 3, 2 and 1 seconds, and 1500 ms gives 1.5 and then 0.5.
void TestNoticeBox::countdownRunsOut_data()
{
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<int>("defaultButton");
    QTest::addColumn<int>("autoCloseMs");
    QTest::addColumn<QStringList>("captions");

    QTest::newRow("确认, 3000 ms") << QStringList { "确认" } << 1 << 3000
                                   << QStringList { "确认 (3秒)", "确认 (2秒)", "确认 (1秒)" };
    QTest::newRow("确定, 1000 ms") << QStringList { "确定" } << 1 << 1000 << QStringList { "确定 (1秒)" };
    QTest::newRow("fraction of a second")
        << QStringList { "确认" } << 1 << 1500 << QStringList { "确认 (1.5秒)", "确认 (0.5秒)" };
    QTest::newRow("second button") << QStringList { "确认保存", "取消保存" } << 2 << 2000
                                   << QStringList { "取消保存 (2秒)", "取消保存 (1秒)" };
}

void TestNoticeBox::countdownRunsOut()
{
    QFETCH(QStringList, buttons);
    QFETCH(int, defaultButton);
    QFETCH(int, autoCloseMs);
    QFETCH(QStringList, captions);

    QStringList seen;
    QStringList heard;
    int ticks = 0;
    whenOpen([&](NoticeBox* box) {
        seen << caption(box, defaultButton);
        heard << spokenCaption(box, defaultButton);
        // The last tick leaves no time and closes the box with the default button, so it records
        // no caption: 3000 ms gives three ticks and three captions, counting the one at open.
        connect(box, &NoticeBox::countdownTicked, box, [&, box](int remaining) {
            ++ticks;
            if (remaining >= 1) {
                seen << caption(box, defaultButton);
                heard << spokenCaption(box, defaultButton);
            }
            // Only the default button counts down.
            if (buttons.size() > 1) {
                // 3 - defaultButton is the other button's number and 2 - defaultButton its list
                // index: with default 2, button 1 must still read buttons[0].
                QCOMPARE(caption(box, 3 - defaultButton), buttons.at(2 - defaultButton));
            }
        });
    });
    const int result
        = NoticeBox::showModal({ QStringLiteral("提示 :"), QString(), buttons, defaultButton, autoCloseMs }, FastTick);
    QCOMPARE(result, defaultButton);
    QCOMPARE(seen, captions);
    QCOMPARE(heard, captions);
    QCOMPARE(ticks, captions.size());
}

// While a box is open every other window is disabled, a nested box disables the outer one as well,
// and closing re-enables only what it disabled, so the window disabled beforehand stays disabled.
void TestNoticeBox::otherWindowsDisabledWhileOpen()
{
    QWidget window;
    window.show();
    QWidget alreadyDisabled;
    alreadyDisabled.setEnabled(false);
    alreadyDisabled.show();

    bool checkedNested = false;
    whenOpen([&](NoticeBox* outer) {
        QVERIFY(!window.isEnabled());
        QVERIFY(outer->isEnabled());
        whenOpen([&, outer](NoticeBox* inner) {
            QVERIFY(inner != outer);
            QVERIFY(!outer->isEnabled());
            QVERIFY(!window.isEnabled());
            QTest::mouseClick(inner->button(1), Qt::LeftButton);
        });
        // The nested box runs inside this one's loop.
        QCOMPARE(
            NoticeBox::showModal({ QStringLiteral("内"), QString(), { QStringLiteral("确认") }, 0, 0 }, FastTick), 1);
        // Set only after the nested showModal has returned, so the outer result alone cannot prove
        // the nested checks ran.
        checkedNested = true;
        QVERIFY(outer->isEnabled());
        QVERIFY(!window.isEnabled()); // still held by the outer box
        QTest::mouseClick(outer->button(1), Qt::LeftButton);
    });
    QCOMPARE(NoticeBox::showModal({ QStringLiteral("外"), QString(), { QStringLiteral("确认") }, 0, 0 }, FastTick), 1);
    QVERIFY(checkedNested);
    QVERIFY(window.isEnabled());
    QVERIFY(!alreadyDisabled.isEnabled());
}

// The heading's \r\n must become a single \n in a title-bar label at least two lines high that
// lies inside the bar, and with no body text the body label stays hidden.
void TestNoticeBox::headingWithLineBreak()
{
    const QString heading = QStringLiteral("提示:确定删除所有？如果删掉了，又后悔了，\r\n请重新读取，不要点击保存");
    whenOpen([&](NoticeBox* box) {
        QCOMPARE(box->windowTitle(), heading);
        QCOMPARE(box->accessibleName(), heading);
        auto* label = box->findChild<QLabel*>(QStringLiteral("noticeHeading"));
        QVERIFY(label);
        QVERIFY(box->titleBar()->isAncestorOf(label));
        QCOMPARE(label->text().count(QLatin1Char('\n')), 1);
        QVERIFY(!label->text().contains(QLatin1Char('\r')));
        QVERIFY(label->height() >= 2 * QFontMetrics(label->font()).height());
        // The label's geometry is relative to the title bar, so it is shifted by the bar's
        // position before being compared with the bar's own geometry.
        QVERIFY(box->titleBar()->geometry().contains(label->geometry().translated(box->titleBar()->pos())));
        QVERIFY(!box->findChild<QLabel*>(QStringLiteral("noticeBody"))->isVisible());
        // Button 2 gives 2, which tells this close apart from the close control's 0.
        QTest::mouseClick(box->button(2), Qt::LeftButton);
    });
    QCOMPARE(NoticeBox::showModal(
                 { heading, QString(), { QStringLiteral("确认"), QStringLiteral("取消") }, 0, 0 }, FastTick),
        2);
}

// The box must be frameless, stay on top, be application modal with no parent, and be centred on
// the primary screen by integer halving, e.g. a 400-pixel box on a 1920-wide screen sits at x =
// 760.
void TestNoticeBox::windowSettingsAndSize()
{
    const QString body = QStringLiteral("保存后会删除覆盖以前所有的内容，保存目前表内内容，是否保存？");
    whenOpen([&](NoticeBox* box) {
        QVERIFY(box->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(box->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(box->windowModality(), Qt::ApplicationModal);
        QVERIFY(!box->parentWidget());
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(box->pos(), QPoint((screen.width() - box->width()) / 2, (screen.height() - box->height()) / 2));

        // Every text fits, measured in the title font.
        const QFontMetrics metrics(Skin::titleFont());
        auto* label = box->findChild<QLabel*>(QStringLiteral("noticeBody"));
        QCOMPARE(label->text(), body);
        QCOMPARE(label->font().families(), Skin::titleFont().families());
        // Widths are measured in Skin::titleFont, which the body label must also use, so the body
        // and each button caption must fit in that font.
        QVERIFY(label->width() >= metrics.horizontalAdvance(body));
        QVERIFY(box->rect().contains(label->geometry()));
        for (int i = 1; i <= 2; ++i) {
            QPushButton* button = box->button(i);
            QVERIFY(button->width() > metrics.horizontalAdvance(button->text()));
            QCOMPARE(button->accessibleName(), button->text());
        }
        QTest::mouseClick(box->button(1), Qt::LeftButton);
    });
    QCOMPARE(NoticeBox::showModal(
                 { QStringLiteral("提示"), body, { QStringLiteral("确认保存"), QStringLiteral("取消保存") }, 0, 0 },
                 FastTick),
        1);
}

// A call queued before showModal starts can only run in the box's own loop, and it clicks button 1
// there, so showModal returns only if queued calls run while the box is open.
void TestNoticeBox::queuedCallsRunWhileOpen()
{
    // Posted before the box opens, as a pending window close would be.
    bool ran = false;
    QMetaObject::invokeMethod(
        qApp,
        [&ran] {
            ran = true;
            if (NoticeBox* box = openBox()) {
                QTest::mouseClick(box->button(1), Qt::LeftButton);
            }
        },
        Qt::QueuedConnection);
    QCOMPARE(NoticeBox::showModal(
                 { QStringLiteral("提示 :"), QStringLiteral("保存成功"), { QStringLiteral("确认") }, 0, 0 }, FastTick),
        1);
    QVERIFY(ran);
}

// The keyboard starts on the default button (or the first); Tab moves it; Enter presses the button that has
// it. A repeating Enter, held since before the box opened, presses nothing.
void TestNoticeBox::enterPressesTheFocusedButton_data()
{
    // defaultButton 0 means none, so focus starts on button 1; with default 2 focus starts there
    // and Enter gives 2.
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<int>("defaultButton");
    QTest::addColumn<int>("tabs");
    QTest::addColumn<int>("result");
    QTest::newRow("first of two") << QStringList { "删除", "取消" } << 0 << 0 << 1;
    QTest::newRow("tab to the second") << QStringList { "删除", "取消" } << 0 << 1 << 2;
    QTest::newRow("the default of a countdown") << QStringList { "是", "否" } << 2 << 0 << 2;
    QTest::newRow("single confirm") << QStringList { "确认" } << 0 << 0 << 1;
}

void TestNoticeBox::enterPressesTheFocusedButton()
{
    QFETCH(QStringList, buttons);
    QFETCH(int, defaultButton);
    QFETCH(int, tabs);
    QFETCH(int, result);
    bool repeatIgnored = false;
    whenOpen([&](NoticeBox* box) {
        QTRY_VERIFY(box->focusWidget());
        // The last argument marks the press as auto-repeated; processEvents lets any effect of it
        // land before the test checks that the box is still open.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(box->focusWidget(), &repeat);
        QCoreApplication::processEvents();
        repeatIgnored = box->isVisible();
        for (int i = 0; i < tabs; ++i) {
            QTest::keyClick(box->focusWidget(), Qt::Key_Tab);
        }
        QTest::keyClick(box->focusWidget(), Qt::Key_Return);
        // If Enter closed nothing, done(-1) ends the box, so showModal returns -1 and the
        // comparison fails at once instead of waiting on a long countdown.
        if (box->isVisible()) {
            box->done(-1);
        }
    });
    const int autoCloseMs = defaultButton ? 600000 : 0; // 600 ticks: far beyond the test
    QCOMPARE(NoticeBox::showModal({ QStringLiteral("提示"), QString(), buttons, defaultButton, autoCloseMs }, FastTick),
        result);
    QVERIFY(repeatIgnored);
}

QTEST_MAIN(TestNoticeBox)
#include "TestNoticeBox.moc"
