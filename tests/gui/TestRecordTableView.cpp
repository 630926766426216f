// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/Gbk.h"
#include "gui/RecordTableView.h"
#include "support/Gb18030.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <memory>

using Kind = RecordTableView::ColumnKind;

// A point of the table: a cell (row, column); column 0 is the strip right of the last column;
// row 0 the empty part under the last row; row -1 the column titles, outside the rows' area.
struct Spot {
    int row;
    int column;
};
// Registering Spot as a metatype is what lets it serve as a QTest data column and be read back
// with QFETCH.
Q_DECLARE_METATYPE(Spot)

class TestRecordTableView : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs init before every test function and cleanup after it, so each test gets a fresh
    // window with five shown rows and empty logs.
    void init();
    void cleanup();

    void layout();
    void hoverSequences_data();
    void hoverSequences();
    void leftButtonNotices_data();
    void leftButtonNotices();
    void rightButtonNotices_data();
    void rightButtonNotices();
    void doubleClickOrder_data();
    void doubleClickOrder();
    void editorCommits_data();
    void editorCommits();
    void untouchedEditorKeepsBytes_data();
    void untouchedEditorKeepsBytes();
    void scrollToRow_data();
    void scrollToRow();
    void removeAllRowsScrollsToTop();
    void longTableAppendsDeferred();
    void selectionIsDrawnFromTheModel();
    void cellsAreAccessible();

private:
    // Presses, moves and releases over cells, the strip and the empty part all go to the viewport,
    // whose coordinates rowViewportPosition and columnViewportPosition use.
    QWidget* viewport() const { return m_view->viewport(); }
    QPoint point(Spot spot) const;
    QWidget* widgetAt(Spot spot) const;
    void addRows(int count);

    // The window owns the view and the line edit as Qt children, so resetting it deletes both; the
    // two raw pointers below never own anything.
    std::unique_ptr<QWidget> m_window;
    RecordTableView* m_view = nullptr;
    // A focus target outside the table, used to park the pointer before each test and to take
    // focus away from an open editor.
    QLineEdit* m_elsewhere = nullptr;
    QStringList m_notices; // every notice but hoverChanged
    // Holds only hoverChanged entries, encoded as the connection in init describes.
    QStringList m_hover;
};

void TestRecordTableView::init()
{
    // The columns add up to 1030 pixels, so the 1040-wide view leaves a narrow strip right of the
    // last column for Spot column 0.
    m_window = std::make_unique<QWidget>();
    m_window->resize(1100, 500);
    m_view = new RecordTableView(m_window.get());
    m_view->setGeometry(0, 0, 1040, 416);
    m_elsewhere = new QLineEdit(m_window.get());
    m_elsewhere->setGeometry(0, 450, 200, 30);

    // Each entry is width, title and kind, in view order: the first column is Plain, the last is
    // the Button column, and the rest are Editable.
    const QList<std::tuple<int, QString, Kind>> columns
        = { { 50, "序号", Kind::Plain }, { 100, "账号类别", Kind::Editable }, { 100, "账号", Kind::Editable },
              { 120, "密码", Kind::Editable }, { 100, "绑定手机号", Kind::Editable },
              { 120, "绑定邮箱", Kind::Editable }, { 150, "防沉迷身份证", Kind::Editable },
              { 100, "防沉迷姓名", Kind::Editable }, { 120, "网址", Kind::Editable }, { 70, " ", Kind::Button } };
    for (const auto& [width, title, kind] : columns) {
        m_view->addColumn(width, title, kind);
    }
    // Rows appended as Deferred reach the shown model only when redrawTable runs, so without this
    // call the view would show no rows.
    m_view->setRowHeight(30);
    addRows(5);
    m_view->redrawTable();

    // Builds one slot per signal that logs "name row,column", so each test compares the order of
    // notices as a single list.
    const auto log = [this](const char* name) {
        return [this, name](
                   int row, int column) { m_notices << QStringLiteral("%1 %2,%3").arg(name).arg(row).arg(column); };
    };
    connect(m_view, &RecordTableView::rowPressed, this, log("pressed"));
    connect(m_view, &RecordTableView::rowClicked, this, log("clicked"));
    connect(m_view, &RecordTableView::cellDoubleClicked, this, log("double"));
    connect(m_view, &RecordTableView::rowRightClicked, this, log("right"));
    connect(m_view, &RecordTableView::hoverChanged, this, [this](HoverEvent event, int row, int column) {
        // Written as "row,column" with the old row or column negated when the pointer left it.
        if (event == HoverEvent::LeftCell) {
            column = -column;
        } else if (event == HoverEvent::LeftRow) {
            row = -row;
        }
        m_hover << QStringLiteral("%1,%2").arg(row).arg(column);
    });

    // The window must be active before the tests send focus and mouse events; otherwise the editor
    // focus checks would not hold.
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // Every test starts with the pointer off the table.
    QTest::mouseMove(m_elsewhere, m_elsewhere->rect().center());
    // The move onto the line edit may itself raise notices, so both logs are emptied after it.
    m_notices.clear();
    m_hover.clear();
}

void TestRecordTableView::cleanup()
{
    // Deleting the window also deletes the view and the line edit, so their pointers are nulled
    // here to keep them from dangling.
    m_window.reset();
    m_view = nullptr;
    m_elsewhere = nullptr;
    m_notices.clear();
    m_hover.clear();
}

void TestRecordTableView::addRows(int count)
{
    for (int i = 0; i < count; ++i) {
        // appendRow returns the 1-based record row. Record column 1 gets that number as text, and
        // record column 10, the Button column, gets its label; both wait for a later repaint.
        const int row = m_view->appendRow(RowArrival::Deferred);
        m_view->setCellText(row, 1, QByteArray::number(row), Repaint::Later);
        m_view->setCellText(row, 10, Gbk::encode(QStringLiteral("打开网址")), Repaint::Later);
    }
}

QPoint TestRecordTableView::point(Spot spot) const
{
    // Header coordinates: x 200 falls in the third column (150..250), at half the header's height,
    // so widgetAt must send this event to the header.
    if (spot.row == -1) {
        return QPoint(200, m_view->horizontalHeader()->height() / 2);
    }
    // Twenty pixels below the last shown row. With five rows: 4*30 + 30 + 20 = 170.
    if (spot.row == 0) {
        const int last = m_view->recordModel()->rowCount() - 1;
        return QPoint(200, m_view->rowViewportPosition(last) + m_view->rowHeight(last) + 20);
    }
    // Spot rows and columns are 1-based while viewport positions are 0-based. For Spot row 3: 2*30
    // + 15 = 75.
    const int y = m_view->rowViewportPosition(spot.row - 1) + m_view->rowHeight(spot.row - 1) / 2;
    if (spot.column == 0) {
        // Four pixels right of the last column: 960 + 70 + 4 = 1034.
        return QPoint(m_view->columnViewportPosition(9) + m_view->columnWidth(9) + 4, y);
    }
    // Horizontal middle of the column. For Spot column 3: view column 2 starts at 150 and is 100
    // wide, giving x 200.
    return QPoint(m_view->columnViewportPosition(spot.column - 1) + m_view->columnWidth(spot.column - 1) / 2, y);
}

QWidget* TestRecordTableView::widgetAt(Spot spot) const
{
    // The title row lives in the header widget, outside the viewport, so its events must be
    // delivered there.
    return spot.row == -1 ? static_cast<QWidget*>(m_view->horizontalHeader()) : viewport();
}

void TestRecordTableView::layout()
{
    // Header sections are 0-based, so section 1 below is the second column, and the Fixed mode is
    // checked on section 0 only.
    QCOMPARE(m_view->horizontalHeader()->height(), 30);
    QVERIFY(m_view->horizontalHeader()->isVisible());
    QVERIFY(!m_view->verticalHeader()->isVisible());
    QCOMPARE(m_view->horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    for (int row = 0; row < 5; ++row) {
        QCOMPARE(m_view->rowHeight(row), 30);
        QCOMPARE(m_view->rowViewportPosition(row), row * 30);
    }
    const int widths[] = { 50, 100, 100, 120, 100, 120, 150, 100, 120, 70 };
    for (int c = 0; c < 10; ++c) {
        QCOMPARE(m_view->columnWidth(c), widths[c]);
    }
    QCOMPARE(m_view->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("账号类别"));
    // The strip right of the last column must exist for the column-0 notices.
    QVERIFY(m_view->viewport()->width() > 1030);
}

void TestRecordTableView::hoverSequences_data()
{
    QTest::addColumn<Spot>("from");
    QTest::addColumn<Spot>("to");
    QTest::addColumn<bool>("held");
    QTest::addColumn<QStringList>("expected");

    // Expected order when the pointer changes row: leave the cell, leave the old row (negated row
    // 3), enter row 4, then enter cell 2.
    QTest::newRow("cell to cell across rows")
        << Spot { 3, 2 } << Spot { 4, 2 } << false << QStringList { "4,-2", "-3,0", "4,0", "4,2" };
    // Holding the button during the move must not change the hover sequence.
    QTest::newRow("across rows, button held")
        << Spot { 3, 2 } << Spot { 4, 2 } << true << QStringList { "4,-2", "-3,0", "4,0", "4,2" };
    QTest::newRow("within a row") << Spot { 4, 2 } << Spot { 4, 5 } << false << QStringList { "4,-2", "4,5" };
    // Moving into the strip only leaves the cell; the row stays entered.
    QTest::newRow("right of the last column") << Spot { 4, 10 } << Spot { 4, 0 } << false << QStringList { "4,-10" };
    QTest::newRow("back into a cell") << Spot { 4, 0 } << Spot { 4, 3 } << false << QStringList { "4,3" };
    QTest::newRow("from the strip to another row")
        << Spot { 2, 0 } << Spot { 3, 1 } << false << QStringList { "-2,0", "3,0", "3,1" };
    // Leaving the rows by the empty part or by the header gives the same two notices.
    QTest::newRow("below the last row") << Spot { 4, 5 } << Spot { 0, 0 } << false << QStringList { "0,-5", "-4,0" };
    QTest::newRow("out of the table") << Spot { 4, 5 } << Spot { -1, 0 } << false << QStringList { "0,-5", "-4,0" };
    QTest::newRow("from the empty part into a cell")
        << Spot { 0, 0 } << Spot { 5, 7 } << false << QStringList { "5,0", "5,7" };
}

void TestRecordTableView::hoverSequences()
{
    QFETCH(Spot, from);
    QFETCH(Spot, to);
    QFETCH(bool, held);
    QFETCH(QStringList, expected);

    // Move to the start spot, optionally press, and only then clear the log, so just the
    // transition to "to" is compared.
    QTest::mouseMove(widgetAt(from), point(from));
    if (held) {
        QTest::mousePress(widgetAt(from), Qt::LeftButton, {}, point(from));
    }
    m_hover.clear();
    QTest::mouseMove(widgetAt(to), point(to));
    QCOMPARE(m_hover, expected);
    // The release completes the press begun above.
    if (held) {
        QTest::mouseRelease(widgetAt(to), Qt::LeftButton, {}, point(to));
    }
}

void TestRecordTableView::leftButtonNotices_data()
{
    QTest::addColumn<Spot>("press");
    QTest::addColumn<Spot>("release");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("same cell") << Spot { 2, 3 } << Spot { 2, 3 } << QStringList { "pressed 2,3", "clicked 2,3" };
    // A click whose release lands in another column of the same row is reported with column 0;
    // pressed keeps the press column.
    QTest::newRow("another column") << Spot { 2, 3 } << Spot { 2, 6 } << QStringList { "pressed 2,3", "clicked 2,0" };
    QTest::newRow("button released over column 9")
        << Spot { 2, 10 } << Spot { 2, 9 } << QStringList { "pressed 2,10", "clicked 2,0" };
    QTest::newRow("button") << Spot { 3, 10 } << Spot { 3, 10 } << QStringList { "pressed 3,10", "clicked 3,10" };
    // Releasing on another row gives the press but no click.
    QTest::newRow("another row") << Spot { 2, 3 } << Spot { 3, 3 } << QStringList { "pressed 2,3" };
    QTest::newRow("right of the last column")
        << Spot { 2, 0 } << Spot { 2, 0 } << QStringList { "pressed 2,0", "clicked 2,0" };
    // Nothing is reported when the press starts below the last row, wherever it is released.
    QTest::newRow("below the last row") << Spot { 0, 0 } << Spot { 0, 0 } << QStringList {};
    QTest::newRow("from below into a row") << Spot { 0, 0 } << Spot { 5, 2 } << QStringList {};
    QTest::newRow("released below the rows") << Spot { 5, 2 } << Spot { 0, 0 } << QStringList { "pressed 5,2" };
}

void TestRecordTableView::leftButtonNotices()
{
    QFETCH(Spot, press);
    QFETCH(Spot, release);
    QFETCH(QStringList, expected);

    QTest::mousePress(viewport(), Qt::LeftButton, {}, point(press));
    // The move lets the view see the pointer at the release spot before the release arrives.
    QTest::mouseMove(viewport(), point(release));
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, point(release));
    QCOMPARE(m_notices, expected);
}

void TestRecordTableView::rightButtonNotices_data()
{
    QTest::addColumn<Spot>("press");
    QTest::addColumn<Spot>("release");
    QTest::addColumn<QStringList>("expected");

    // Right-button notices come only on release and carry the release cell, and only when the
    // release stays on the pressed row.
    QTest::newRow("over a row") << Spot { 3, 4 } << Spot { 3, 4 } << QStringList { "right 3,4" };
    QTest::newRow("released on another cell of the row")
        << Spot { 3, 4 } << Spot { 3, 8 } << QStringList { "right 3,8" };
    QTest::newRow("released on another row") << Spot { 3, 4 } << Spot { 4, 4 } << QStringList {};
    QTest::newRow("below the last row") << Spot { 0, 0 } << Spot { 0, 0 } << QStringList {};
}

void TestRecordTableView::rightButtonNotices()
{
    QFETCH(Spot, press);
    QFETCH(Spot, release);
    QFETCH(QStringList, expected);

    QTest::mousePress(viewport(), Qt::RightButton, {}, point(press));
    QTest::mouseMove(viewport(), point(release));
    QTest::mouseRelease(viewport(), Qt::RightButton, {}, point(release));
    QCOMPARE(m_notices, expected);
}

void TestRecordTableView::doubleClickOrder_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("editorOpens");

    QTest::newRow("plain column") << 1 << false;
    QTest::newRow("editable column") << 3 << true;
    QTest::newRow("button column") << 10 << false;
}

void TestRecordTableView::doubleClickOrder()
{
    QFETCH(int, column);
    QFETCH(bool, editorOpens);

    // Spot rows and columns map one-to-one to the notice's row and column, so the expected cell
    // here is "2,column".
    const QPoint at = point({ 2, column });
    // The events a double-click brings: press, release, double-click, release.
    QTest::mousePress(viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, at);

    const QString cell = QStringLiteral("2,%1").arg(column);
    // A double-click gives exactly one press, one click and one double notice, in that order,
    // whatever the column kind.
    QCOMPARE(m_notices, (QStringList { "pressed " + cell, "clicked " + cell, "double " + cell }));
    QCOMPARE(m_view->isEditing(), editorOpens);
    // The editor is a QLineEdit child of the view, so finding one shows whether it opened; only
    // the Editable column opens it.
    QCOMPARE(m_view->findChild<QLineEdit*>() != nullptr, editorOpens);
}

void TestRecordTableView::editorCommits_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("Enter") << "enter";
    QTest::newRow("press on another row") << "press";
    QTest::newRow("focus elsewhere") << "focus";
}

void TestRecordTableView::editorCommits()
{
    QFETCH(QString, ending);
    // Skips the test when the four-byte form needed by the emoji typed below is not available.
    SKIP_FOUR_BYTE_FORMS_WITHOUT_GB18030(QStringLiteral("\U0001F600"));

    m_view->setCellText(2, 3, "old");
    // A double-click and its trailing release open the editor on Spot cell (2,3), which is view
    // column 2; its accessible name is that column's title.
    QTest::mouseDClick(viewport(), Qt::LeftButton, {}, point({ 2, 3 }));
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, point({ 2, 3 }));
    auto* editor = m_view->findChild<QLineEdit*>();
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("old"));
    QCOMPARE(editor->accessibleName(), QStringLiteral("账号"));
    // Focus reaches the editor through the event loop, hence the retrying check.
    QTRY_VERIFY(editor->hasFocus());

    // Selecting all first makes the typed text replace "old". Key_unknown events carrying text
    // insert characters that have no key code.
    editor->selectAll();
    QTest::keyClicks(editor, "qq");
    QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QStringLiteral("账号"), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QStringLiteral("\U0001F600"), Qt::NoModifier);
    QCOMPARE(editor->text(), QStringLiteral("qq账号\U0001F600"));
    // While the editor is open, the stored bytes stay as they were; they change only when the edit
    // ends.
    QCOMPARE(m_view->getCellText(2, 3), Text("old"));

    if (ending == "enter") {
        QTest::keyClick(editor, Qt::Key_Return);
    } else if (ending == "press") {
        // The edit has ended by the time the press is reported.
        Text atPress;
        // Reads the cell from inside rowPressed to show the edit has already been committed when
        // the press on the other row is reported.
        const auto probe
            = connect(m_view, &RecordTableView::rowPressed, this, [&] { atPress = m_view->getCellText(2, 3); });
        m_notices.clear();
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, point({ 4, 5 }));
        // The slot captures locals by reference, so it is disconnected before they go out of
        // scope.
        disconnect(probe);
        QCOMPARE(m_notices.value(0), QStringLiteral("pressed 4,5"));
        QCOMPARE(atPress, Text("qq\xd5\xcb\xba\xc5\x94\x39\xfc\x36"));
    } else {
        QTest::mouseClick(m_elsewhere, Qt::LeftButton);
    }
    // A commit caused by focus loss may come through the event loop, so the check retries until
    // the editor closes.
    QTRY_VERIFY(!m_view->isEditing());
    QCOMPARE(m_view->getCellText(2, 3), Text("qq\xd5\xcb\xba\xc5\x94\x39\xfc\x36"));
}

void TestRecordTableView::untouchedEditorKeepsBytes_data()
{
    QTest::addColumn<Text>("bytes");
    QTest::addColumn<QString>("ending");
    QTest::newRow("byte that is no GBK character, press elsewhere") << Text("ab\x80"
                                                                            "cd")
                                                                    << "press";
    QTest::newRow("lone lead byte at the end, Enter") << Text("ab\xd5") << "enter";
    // 40000 bytes is more than a QLineEdit's default maximum length of 32767 characters.
    QTest::newRow("longer than a line edit's default, focus elsewhere") << Text(40000, 'x') << "focus";
}

void TestRecordTableView::untouchedEditorKeepsBytes()
{
    QFETCH(Text, bytes);
    QFETCH(QString, ending);

    m_view->setCellText(2, 3, bytes);
    // A double-click that only copies opens the editor on the way.
    QTest::mouseDClick(viewport(), Qt::LeftButton, {}, point({ 2, 3 }));
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, point({ 2, 3 }));
    auto* editor = m_view->findChild<QLineEdit*>();
    QVERIFY(editor);
    // The editor shows the whole decoded text, so its length limit must not cut the
    // 40000-character case.
    QCOMPARE(editor->text().size(), Gbk::decode(bytes).size());
    if (ending == "enter") {
        QTest::keyClick(editor, Qt::Key_Return);
    } else if (ending == "press") {
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, point({ 4, 5 }));
    } else {
        QTest::mouseClick(m_elsewhere, Qt::LeftButton);
    }
    QTRY_VERIFY(!m_view->isEditing());
    // An editor that was opened but not typed into writes back the original bytes, including bytes
    // that do not decode cleanly.
    QCOMPARE(m_view->getCellText(2, 3), bytes);

    // Typing into that long cell keeps it whole, with the typed character at its end.
    if (bytes.size() > 32767) {
        // The closed editor goes first, so the one found is the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!m_view->findChild<QLineEdit*>());
        QTest::mouseDClick(viewport(), Qt::LeftButton, {}, point({ 2, 3 }));
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, point({ 2, 3 }));
        editor = m_view->findChild<QLineEdit*>();
        QVERIFY(editor);
        // Moves the cursor to the end without selecting, so the typed "y" is appended rather than
        // replacing text.
        editor->end(false);
        QTest::keyClick(editor, Qt::Key_Y);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!m_view->isEditing());
        QCOMPARE(m_view->getCellText(2, 3), bytes + "y");
    }
}

void TestRecordTableView::scrollToRow_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("topRow"); // 0: the last row meets the bottom of the view

    // A row far enough from the end is placed at the top. Rows near the end cannot be, since fewer
    // rows than fill the view remain below them, so the last row is aligned to the bottom instead.
    QTest::newRow("middle") << 40 << 40;
    QTest::newRow("first") << 1 << 1;
    QTest::newRow("last") << 100 << 0;
    QTest::newRow("near the end") << 95 << 0;
    // Row 0 and row 101 are out of range for 100 rows, so the top stays at row 20 from the setup.
    QTest::newRow("row 0 does nothing") << 0 << 20;
    QTest::newRow("above count does nothing") << 101 << 20;
}

void TestRecordTableView::scrollToRow()
{
    QFETCH(int, row);
    QFETCH(int, topRow);

    addRows(95);
    m_view->redrawTable();
    QCOMPARE(m_view->rowCount(), 100);
    m_view->scrollToRow(20);
    // recordRowAt gives the 1-based record row under a viewport point; y 0 is the top row.
    QCOMPARE(m_view->recordRowAt(QPoint(10, 0)), 20);

    m_view->scrollToRow(row);
    if (topRow > 0) {
        QCOMPARE(m_view->recordRowAt(QPoint(10, 0)), topRow);
        // The top row must start exactly at the viewport's top edge, not merely be partly visible.
        QCOMPARE(m_view->rowViewportPosition(topRow - 1), 0);
    } else {
        const int height = viewport()->height();
        QCOMPARE(m_view->recordRowAt(QPoint(10, height - 1)), 100);
        // The last row's bottom edge must meet the viewport's bottom edge exactly.
        QCOMPARE(m_view->rowViewportPosition(99) + m_view->rowHeight(99), height);
    }
}

void TestRecordTableView::removeAllRowsScrollsToTop()
{
    addRows(95);
    m_view->redrawTable();
    m_view->setRowSelected(50, true);
    m_view->scrollToRow(60);
    QVERIFY(m_view->verticalScrollBar()->value() > 0);

    // Removing all rows resets the scroll bar and the selection, and numbering restarts, so the
    // next appendRow returns 1.
    m_view->removeAllRows();
    QCOMPARE(m_view->rowCount(), 0);
    QCOMPARE(m_view->verticalScrollBar()->value(), 0);
    QVERIFY(!m_view->isRowSelected(50));
    QCOMPARE(m_view->appendRow(), 1);
    // A row reusing a number that was selected before is not selected.
    QVERIFY(!m_view->isRowSelected(1));
}

void TestRecordTableView::longTableAppendsDeferred()
{
    constexpr int Rows = 100000;
    addRows(Rows - 5);
    QCOMPARE(m_view->rowCount(), Rows);
    // The Deferred appends grow rowCount, but the shown model keeps the five rows published in
    // init until redrawTable.
    QCOMPARE(m_view->recordModel()->rowCount(), 5); // no row shown to the views yet
    m_view->redrawTable();
    QCOMPARE(m_view->recordModel()->rowCount(), Rows);

    m_view->scrollToRow(Rows);
    const int bottom = viewport()->height() - 1;
    QCOMPARE(m_view->recordRowAt(QPoint(10, bottom)), Rows);
    // x 10 lies in view column 0, which shows record column 1, the row number set by addRows.
    QCOMPARE(m_view->indexAt(QPoint(10, bottom)).data().toString(), QString::number(Rows));
}

void TestRecordTableView::selectionIsDrawnFromTheModel()
{
    m_view->setRowSelected(2, true);
    // The repaint is queued, so events are processed before the viewport is grabbed.
    QCoreApplication::processEvents();
    const QImage image = viewport()->grab().toImage();
    // Inside the empty cell (row, 2), clear of text and grid lines.
    const auto sample = [&](int row) { return image.pixelColor(point({ row, 2 }) + QPoint(30, 8)); };
    QVERIFY(sample(2) != sample(3));
    QCOMPARE(sample(1), sample(3));

    // Selecting row 0 leaves row 2 drawn like an unselected row again.
    m_view->setRowSelected(0, true);
    QCoreApplication::processEvents();
    const QImage cleared = viewport()->grab().toImage();
    QCOMPARE(cleared.pixelColor(point({ 2, 2 }) + QPoint(30, 8)), sample(3));
}

void TestRecordTableView::cellsAreAccessible()
{
    // The view decodes the stored bytes, so the accessible names show readable text.
    m_view->setCellText(3, 3, Gbk::encode(QStringLiteral("张三")));
    m_view->setCellText(3, 4, "***********");

    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(m_view);
    QVERIFY(table);
    QCOMPARE(table->role(), QAccessible::Table);
    QAccessibleTableInterface* cells = table->tableInterface();
    QVERIFY(cells);
    // The accessible table is 0-based: record cell (3,3) is cellAt(2,2), and record column 10 is
    // accessible column 9.
    QCOMPARE(cells->rowCount(), 5);
    QCOMPARE(cells->columnCount(), 10);
    QCOMPARE(cells->cellAt(2, 2)->text(QAccessible::Name), QStringLiteral("张三"));
    QCOMPARE(cells->cellAt(2, 3)->text(QAccessible::Name), QStringLiteral("***********"));
    QCOMPARE(cells->cellAt(0, 9)->text(QAccessible::Name), QStringLiteral("打开网址"));
    // Column descriptions are the titles, so view column 3 is described by its title.
    QCOMPARE(cells->columnDescription(3), QStringLiteral("密码"));
}

// QTEST_MAIN supplies main and the application object, and the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestRecordTableView)
#include "TestRecordTableView.moc"
