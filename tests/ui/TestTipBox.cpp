/*
 * Tests the two ways TipBox gives tips. attachTip only sets the control's own hover tip text and
 * counts as showing nothing. showTipAt shows the tip at once, emits tipShown with the point and
 * the text, and records the text for lastShownText.
 */
#include "ui/TipBox.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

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
    tips.attachTip(control, QStringLiteral("已经复制"));
    QCOMPARE(control->toolTip(), QStringLiteral("已经复制"));
    // A null control is passed over without a crash, and since attaching shows nothing,
    // lastShownText is still empty afterwards.
    tips.attachTip(nullptr, QStringLiteral("ignored"));
    QCOMPARE(tips.lastShownText(), QString());
}

void TestTipBox::showTipAtShowsAtOnce()
{
    TipBox tips;
    QSignalSpy shown(&tips, &TipBox::tipShown);
    const QPoint at(120, 80);
    tips.showTipAt(at, QStringLiteral("已复制到剪贴板"));

    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.at(0).at(0).toPoint(), at);
    QCOMPARE(shown.at(0).at(1).toString(), QStringLiteral("已复制到剪贴板"));
    QCOMPARE(tips.lastShownText(), QStringLiteral("已复制到剪贴板"));
    QVERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("已复制到剪贴板"));
}

QTEST_MAIN(TestTipBox)
#include "TestTipBox.moc"
