// SPDX-License-Identifier: GPL-3.0-or-later

#include "widgets/Transition.h"

#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

class TestTransition : public QObject
{
    Q_OBJECT
private slots:
    void frames_data();
    void frames();
    void unknownEffectHasNoFrames();
    void play_data();
    void play();
    void playStopsWhenTheWindowGoes();
};

void TestTransition::frames_data()
{
    QTest::addColumn<int>("effect");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("count");
    QTest::addColumn<QRect>("firstRect");
    QTest::addColumn<QRect>("lastRect");

    // c = int(d / 1.5) capped at 255, s = c / 10; one frame before the window shows, then v = s, 2s, ... < c.
    QTest::newRow("4, login 367x153: c 244")
        << 4 << QSize(367, 153) << 24 << 11 << QRect(220, 0, 367, 153) << QRect(4, 0, 367, 153);
    // 1089/1.5 = 726 is capped to 255, so s = 25. The first x is 255-25 = 230, and the last value
    // 250 gives x = 5.
    QTest::newRow("4, book: c capped at 255")
        << 4 << QSize(1089, 528) << 25 << 11 << QRect(230, 0, 1089, 528) << QRect(5, 0, 1089, 528);
    // Effect 5 narrows the width instead, with width = w - c + v. That gives 357-238+23 = 142
    // first and 357-238+230 = 349 last.
    QTest::newRow("5, register 357x166: c 238")
        << 5 << QSize(357, 166) << 23 << 11 << QRect(0, 0, 142, 166) << QRect(0, 0, 349, 166);
    QTest::newRow("5, login: c 244") << 5 << QSize(367, 153) << 24 << 11 << QRect(0, 0, 147, 153)
                                     << QRect(0, 0, 363, 153);
    QTest::newRow("6, book: c capped at 255")
        << 6 << QSize(1089, 528) << 25 << 11 << QRect(0, 230, 1089, 528) << QRect(0, 5, 1089, 528);
    // 153/1.5 = 102 and s = 10. The y offset runs from 102-10 = 92 down to 102-100 = 2.
    QTest::newRow("6, login: c 102") << 6 << QSize(367, 153) << 10 << 11 << QRect(0, 92, 367, 153)
                                     << QRect(0, 2, 367, 153);
    // 166/1.5 = 110, so s = 11. Only 11..99 stay below 110, which is nine values. Adding the frame
    // before showing gives 10.
    QTest::newRow("6, register: c 110, 9 steps fit")
        << 6 << QSize(357, 166) << 11 << 10 << QRect(0, 99, 357, 166) << QRect(0, 11, 357, 166);
    // Effect 8 takes c from the smaller side and moves the top-left corner. 528/1.5 = 352 is
    // capped to 255, so the first rect starts at (230,230) and is 859 by 298.
    QTest::newRow("8, book: smaller side 528")
        << 8 << QSize(1089, 528) << 25 << 11 << QRect(230, 230, 859, 298) << QRect(5, 5, 1084, 523);
    QTest::newRow("8, register: smaller side 166")
        << 8 << QSize(357, 166) << 11 << 10 << QRect(99, 99, 258, 67) << QRect(11, 11, 346, 155);
    QTest::newRow("8, login: smaller side 153")
        << 8 << QSize(367, 153) << 10 << 11 << QRect(92, 92, 275, 61) << QRect(2, 2, 365, 151);
    // 12/1.5 = 8 gives s = 0, and the test expects exactly one frame, at offset 8.
    QTest::newRow("tiny window: step 0, one frame")
        << 8 << QSize(12, 12) << 0 << 1 << QRect(8, 8, 4, 4) << QRect(8, 8, 4, 4);
}

void TestTransition::frames()
{
    QFETCH(int, effect);
    QFETCH(QSize, size);
    QFETCH(int, step);
    QFETCH(int, count);
    QFETCH(QRect, firstRect);
    QFETCH(QRect, lastRect);

    const QList<Transition::Frame> list = Transition::frames(static_cast<Transition::Kind>(effect), size);
    QCOMPARE(list.size(), count);
    // Frames 0 and 1 both carry value s: the frame before the window shows repeats the first step.
    QCOMPARE(list.first().value, step);
    QCOMPARE(list.first().rect, firstRect);
    QCOMPARE(list.last().rect, lastRect);
    for (qsizetype i = 1; i < list.size(); ++i) {
        QCOMPARE(list.at(i).value, step * int(i));
    }
}

void TestTransition::unknownEffectHasNoFrames()
{
    // Kinds 7 and 0 both yield an empty frame list.
    QVERIFY(Transition::frames(static_cast<Transition::Kind>(7), QSize(367, 153)).isEmpty());
    QVERIFY(Transition::frames(static_cast<Transition::Kind>(0), QSize(367, 153)).isEmpty());
}

void TestTransition::play_data()
{
    QTest::addColumn<int>("effect");
    QTest::addColumn<bool>("shownBefore");

    QTest::newRow("4 on a new window") << 4 << false;
    QTest::newRow("5 on a new window") << 5 << false;
    QTest::newRow("6 on a new window") << 6 << false;
    QTest::newRow("8 on a window that is going") << 8 << true;
    // Kind 7 has no frames, but the window must still end up shown. Its first-frame checks are
    // skipped below.
    QTest::newRow("unknown effect still shows") << 7 << false;
}

void TestTransition::play()
{
    QFETCH(int, effect);
    QFETCH(bool, shownBefore);

    QWidget window;
    window.resize(367, 153);
    if (shownBefore) {
        window.show();
    }
    // Runs while the first frame lets events through.
    bool visibleAtFirstFrame = true;
    QWidget* overlayDuring = nullptr;
    // The zero-delay timer only fires once play lets events through, so it records the state at
    // the first frame.
    QTimer::singleShot(0, &window, [&] {
        visibleAtFirstFrame = window.isVisible();
        overlayDuring = window.findChild<QWidget*>(QStringLiteral("transitionOverlay"));
    });

    // play returns only after the transition ends. By then the window is shown,
    // WA_ShowWithoutActivating is cleared and the overlay is gone.
    Transition::play(&window, static_cast<Transition::Kind>(effect), 0);

    QVERIFY(window.isVisible());
    QVERIFY(!window.testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(!window.findChild<QWidget*>(QStringLiteral("transitionOverlay")));
    if (effect != 7) {
        // A new window is still hidden at the first frame, while one shown beforehand stays
        // visible.
        QCOMPARE(visibleAtFirstFrame, shownBefore);
        QVERIFY(overlayDuring);
    }
}

void TestTransition::playStopsWhenTheWindowGoes()
{
    QPointer<QWidget> window = new QWidget;
    window->resize(1089, 528);
    // The window is deleted the first time play processes events. The QPointer then goes null, and
    // play must return without using the window.
    QTimer::singleShot(0, this, [&] { delete window.data(); });
    Transition::play(window, Transition::Kind::SlideUp, 0);
    QVERIFY(!window);
}

QTEST_MAIN(TestTransition)
#include "TestTransition.moc"
