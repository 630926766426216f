// SPDX-License-Identifier: GPL-3.0-or-later

#include "widgets/TipBox.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

class TestTipBox : public QObject
{
    Q_OBJECT
private slots:
    void attachTipGivesTheControlAHoverTip();
    void showTipAtShowsAtOnce();
};

void TestTipBox::attachTipGivesTheControlAHoverTip()
{
    QWidget window;
    auto* control = new QLabel(QStringLiteral("表"), &window);
    TipBox tips;
    // attachTip only sets the control's hover tooltip. It does not count as showing a tip.
    tips.attachTip(control, QStringLiteral("已经复制"));
    QCOMPARE(control->toolTip(), QStringLiteral("已经复制"));
    // A null control is ignored, and lastShownText stays empty.
    tips.attachTip(nullptr, QStringLiteral("ignored"));
    QCOMPARE(tips.lastShownText(), QString());
}

void TestTipBox::showTipAtShowsAtOnce()
{
    QWidget window;
    auto* editor = new QLineEdit(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    TipBox tips;
    QSignalSpy shown(&tips, &TipBox::tipShown);
    const QPoint at(120, 80);
    // The tip shows at once, with no hover delay, and tipShown carries the point and the text.
    tips.showTipAt(at, QStringLiteral("已复制到剪贴板"));

    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.at(0).at(0).toPoint(), at);
    QCOMPARE(shown.at(0).at(1).toString(), QStringLiteral("已复制到剪贴板"));
    QCOMPARE(tips.lastShownText(), QStringLiteral("已复制到剪贴板"));
    QLabel* tip = tips.tipWindow();
    QVERIFY(tip && tip->isVisible());
    QCOMPARE(tip->text(), QStringLiteral("已复制到剪贴板"));
    // The tip window must cover the point offset by (4,20), that is, just below and to the right
    // of the requested point.
    QVERIFY(tip->geometry().contains(at + QPoint(4, 20)));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(tip);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("已复制到剪贴板"));

    // What follows a double-click copy: the release, and the cell editor taking the keyboard.
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(5, 5));
    editor->setFocus();
    QTest::mouseClick(editor, Qt::LeftButton);
    QCoreApplication::processEvents();
    // The tip must survive the release, the focus change and the click on the editor.
    QVERIFY(tip->isVisible());
    // For this text the display time is 10000 ms.
    QCOMPARE(TipBox::displayMs(tip->text()), 10000);
}

QTEST_MAIN(TestTipBox)
#include "TestTipBox.moc"
