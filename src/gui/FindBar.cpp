// SPDX-License-Identifier: GPL-3.0-or-later

#include "gui/FindBar.h"

#include "book/RecordFinder.h"
#include "core/Gbk.h"
#include "gui/RecordTableView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>

#include <algorithm>

namespace
{
    // Also the strip that open() reserves at the table's bottom, so the bar sits in it rather than
    // over rows.
    constexpr int BarHeight = 30;
    // Widest the bar gets; a narrower table viewport caps it at its own width.
    constexpr int BarWidth = 300;
} // namespace

FindBar::FindBar(RecordTableView* table)
    : QWidget(table->window())
    , m_table(table)
    , m_box(new QLineEdit(this))
    , m_status(new QLabel(this))
{
    setObjectName(QStringLiteral("findBar"));
    setAccessibleName(QStringLiteral("查找"));
    setAutoFillBackground(true);
    m_box->setObjectName(QStringLiteral("findBox"));
    m_box->setAccessibleName(QStringLiteral("查找"));
    m_status->setObjectName(QStringLiteral("findStatus"));
    // Keeps room for a status such as 第 12 / 340 个 beside the stretching box.
    m_status->setMinimumWidth(90);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 3, 4, 3);
    layout->addWidget(m_box, 1);
    layout->addWidget(m_status);
    hide();

    // currentIndex().row() counts from 0, so adding 1 gives the current row counted from 1, as the
    // matches are; with no current row it gives 0. Staying keeps the current row while it still
    // matches what is typed.
    connect(m_box, &QLineEdit::textEdited, this, [this] { findFrom(m_table->currentIndex().row() + 1, true, true); });
    // The box is watched for Esc and Enter; the table for moves and resizes.
    m_box->installEventFilter(this);
    table->installEventFilter(this);

    QWidget* window = table->window();
    auto shortcut = [this, window](const QKeySequence& keys, auto action) {
        auto* s = new QShortcut(keys, window);
        // Window-wide, so these keys work whichever control in the window has focus.
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, action);
    };
    shortcut(QKeySequence::Find, [this] { open(); });
    shortcut(QKeySequence(Qt::Key_F3), [this] { findNext(true); });
    shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { findNext(false); });
}

void FindBar::open()
{
    m_table->setBottomReserve(BarHeight);
    placeOverTable();
    show();
    raise();
    m_box->setFocus(Qt::ShortcutFocusReason);
    m_box->selectAll();
}

void FindBar::close()
{
    hide();
    m_table->setBottomReserve(0);
    // Rows count from 1 here, so 0 marks none.
    m_table->setMarkedRow(0);
    m_table->setFocus(Qt::OtherFocusReason);
}

void FindBar::findNext(bool forward)
{
    // F3 on a closed bar opens it and searches again for the text it still holds.
    if (!isVisible()) {
        open();
    }
    findFrom(m_table->currentIndex().row() + 1, forward, false);
}

void FindBar::findFrom(int from, bool forward, bool stay)
{
    // An empty box clears the status and leaves the current row where it is.
    if (m_box->text().isEmpty()) {
        showStatus(QString());
        return;
    }
    // Deferred rows the views do not know yet are not shown, so not found either.
    m_table->redrawTable();
    const QList<int> rows = RecordFinder::matchingRows(*m_table->recordModel(), Gbk::encode(m_box->text()));
    if (rows.isEmpty()) {
        m_table->setMarkedRow(0);
        showStatus(QStringLiteral("未找到"));
        return;
    }
    qsizetype at = -1;
    if (forward) {
        // With matches 3, 7 and 12 and the current row 7: typing finds 7 itself, Enter or F3 finds
        // 12; from row 12 the search runs off the end and wraps to index 0, row 3.
        const auto next = std::lower_bound(rows.cbegin(), rows.cend(), stay ? from : from + 1);
        at = next == rows.cend() ? 0 : next - rows.cbegin();
    } else {
        const auto after = std::lower_bound(rows.cbegin(), rows.cend(), from);
        // Backwards from row 7 the first match not before 7 is at index 1, so index 0 (row 3) is
        // taken; from row 3 that is the first match, so it wraps to the last, row 12.
        at = after == rows.cbegin() ? rows.size() - 1 : (after - rows.cbegin()) - 1;
    }
    const int row = rows.at(at);
    // Matches count from 1 and model rows from 0.
    const QModelIndex index = m_table->model()->index(row - 1, 1);
    // With the table's NoSelection mode this moves the current row only.
    m_table->setCurrentIndex(index);
    m_table->scrollTo(index);
    m_table->setMarkedRow(row);
    // The position counts from 1: the second of three matches shows 第 2 / 3 个.
    showStatus(QStringLiteral("第 %1 / %2 个").arg(at + 1).arg(rows.size()));
}

void FindBar::showStatus(const QString& text)
{
    m_status->setText(text);
    m_status->setAccessibleName(text);
}

void FindBar::placeOverTable()
{
    // The bar belongs to the window, not the table, so that the table's own children stay its cells' editors.
    // In the strip the table leaves below its rows, above its horizontal scroll bar.
    const QRect area(m_table->viewport()->mapTo(parentWidget(), QPoint(0, 0)), m_table->viewport()->size());
    const int width = std::min(BarWidth, area.width());
    // bottom() is the viewport's last pixel row, so the bar starts just below it.
    setGeometry(area.left(), area.bottom() + 1, width, BarHeight);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event)
{
    // A hidden bar is not moved: open() places it again before showing it.
    if (watched == m_table && (event->type() == QEvent::Resize || event->type() == QEvent::Move) && isVisible()) {
        placeOverTable();
    }
    if (watched == m_box && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            close();
            // Consuming the key keeps Esc from going on to the window once the bar has closed.
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            findNext(!(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
