// SPDX-License-Identifier: GPL-3.0-or-later

#include "gui/RecordBookLayout.h"

#include "widgets/FlowLayout.h"
#include "widgets/TitleBar.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSizeGrip>
#include <QVBoxLayout>

#include <algorithm>

namespace
{
    // Fixed height of every command button, whatever its kind; the flow row's height is computed
    // from these fixed sizes.
    constexpr int ButtonHeight = 32;
    // Passed to the FlowLayout as its spacing, so it separates the buttons within a row and the
    // rows after a wrap.
    constexpr int ButtonSpacing = 10;
    // The form's margins: the table starts at (32, 32) and ends 17 pixels before the right edge.
    constexpr QMargins Margins(32, TitleBar::Height + 2, 17, 4);

    // Gathers the window's own buttons, not those nested in other widgets, orders them by their x
    // position in the form and fixes each one's size. Because std::stable_sort is used, buttons
    // with the same x keep the order findChildren returned. The sort relies on the form's
    // positions, so it has to run before any layout moves the buttons.
    QList<QAbstractButton*> commandButtons(QWidget* window)
    {
        QList<QAbstractButton*> buttons = window->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly);
        // Left to right as the form places them, so that a button added to the form finds its place.
        std::stable_sort(buttons.begin(), buttons.end(),
            [](const QAbstractButton* a, const QAbstractButton* b) { return a->geometry().x() < b->geometry().x(); });
        for (QAbstractButton* button : buttons) {
            const int textWidth = button->fontMetrics().horizontalAdvance(button->text());
            // A push button is as wide as its text plus 24, and at least 64. For example, a 50 px
            // caption gives max(64, 74) = 74, and a 30 px caption gives 64.
            if (qobject_cast<QPushButton*>(button)) {
                // Wide enough for its caption: none is squeezed into the row's edge.
                button->setFixedSize(std::max(64, textWidth + 24), ButtonHeight);
            } else {
                // Other buttons, such as check boxes, keep at least their size hint, which covers
                // the indicator as well as the text.
                button->setFixedSize(std::max(button->sizeHint().width(), textWidth + 24), ButtonHeight);
            }
        }
        return buttons;
    }
} // namespace

QSize RecordBookLayout::apply(QWidget* window, QWidget* table, QWidget* markLine, QWidget* hint)
{
    auto* buttons = new FlowLayout(ButtonSpacing);
    // commandButtons runs before the flow layout takes the buttons, so the order comes from the
    // positions the form gave them.
    for (QAbstractButton* button : commandButtons(window)) {
        buttons->addWidget(button);
    }

    auto* grip = new QSizeGrip(window);
    grip->setObjectName(QStringLiteral("sizeGrip"));
    grip->setAccessibleName(QStringLiteral("调整窗口大小"));
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    // Only the mark line stretches: the hint keeps its natural width and the grip stays in the
    // bottom right corner.
    bottom->addWidget(markLine, 1);
    bottom->addWidget(hint);
    bottom->addWidget(grip, 0, Qt::AlignRight | Qt::AlignBottom);
    // Stops the layout from making the hint narrower than its text when the window shrinks.
    hint->setMinimumWidth(hint->sizeHint().width());

    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(Margins);
    layout->setSpacing(0);
    // Stretch 1 on the table alone means every pixel of height added or removed goes to the table.
    layout->addWidget(table, 1);
    layout->addSpacing(12);
    layout->addLayout(buttons);
    layout->addSpacing(4);
    layout->addLayout(bottom);
    table->setMinimumHeight(MinimumTableHeight);

    // For example, 720 − 32 − 17 = 671 px, the width the buttons are wrapped to at the smallest
    // window width.
    const int innerWidth = MinimumWidth - Margins.left() - Margins.right();
    const int bottomHeight
        = std::max({ markLine->sizeHint().height(), hint->sizeHint().height(), grip->sizeHint().height() });
    // The same parts as the vertical layout, in the same order: top margin, table minimum, 12
    // spacing, the wrapped button rows at innerWidth, 4 spacing, the tallest bottom widget, and
    // the bottom margin of 4.
    const int height = Margins.top() + MinimumTableHeight + 12 + buttons->heightForWidth(innerWidth) + 4 + bottomHeight
        + Margins.bottom();
    return QSize(MinimumWidth, height);
}
