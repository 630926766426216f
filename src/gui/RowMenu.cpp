// SPDX-License-Identifier: GPL-3.0-or-later

#include "gui/RowMenu.h"

#include <QAction>
#include <QMenu>

RowMenu::RowMenu() = default;
RowMenu::~RowMenu() = default;

// Each call builds a fresh menu; resetting m_menu deletes the previous one together with the
// actions it owns, and m_items is emptied, so item ids start again at 1.
void RowMenu::createMenu(ChosenRoutine chosen, const Options& options)
{
    m_menu = std::make_unique<QMenu>();
    m_menu->setObjectName(QStringLiteral("RowMenu"));
    m_menu->setAccessibleName(QStringLiteral("RowMenu"));
    // The routine and value are kept until the next createMenu, so every choice reports this value
    // along with the item's id.
    m_chosen = std::move(chosen);
    m_value = options.value;
    // In the style below, an item's left padding is the whole icon column: spaceBeforeIcon +
    // iconWidth + spaceAfterIcon, 3 + 16 + 3 = 22 px with the default options.
    m_items.clear();
    // Item height = padding above and below the text; the icon area keeps its width even without icons.
    m_menu->setStyleSheet(QStringLiteral("QMenu { background: white; border: 1px solid #8c8c8c; }"
                                         "QMenu::item { color: %1; min-height: %2px; padding: 0px 12px 0px %3px; }"
                                         "QMenu::item:disabled { color: %4; }"
                                         "QMenu::item:selected { background: #cde8ff; }"
                                         "QMenu::separator { height: %5px; background: #c0c0c0; }"
                                         "QMenu::icon { padding-left: %6px; width: %7px; height: %8px; }")
                              .arg(options.textColour.name())
                              .arg(options.itemHeight)
                              .arg(options.spaceBeforeIcon + options.iconWidth + options.spaceAfterIcon)
                              .arg(options.disabledColour.name())
                              .arg(options.separatorHeight)
                              .arg(options.spaceBeforeIcon)
                              .arg(options.iconWidth)
                              .arg(options.iconHeight));
}

// Without a menu nothing is added and 0 comes back, an id no item has. An item's id is the item
// count after it is appended: the first is 1, the third 3.
int RowMenu::addMenuItem(const QString& text, bool visible, bool disabled)
{
    if (!m_menu) {
        return 0;
    }
    QAction* action = m_menu->addAction(text);
    action->setVisible(visible);
    action->setEnabled(!disabled);
    m_items.append(action);
    const int id = static_cast<int>(m_items.size());
    // The id is captured by value; an empty chosen routine makes a pick do nothing.
    connect(action, &QAction::triggered, this, [this, id] {
        if (m_chosen) {
            m_chosen(id, m_value);
        }
    });
    return id;
}

void RowMenu::setMenuItemDisabled(int itemId, bool disabled)
{
    // Ids outside 1 to the item count, 0 included, are ignored.
    if (itemId >= 1 && itemId <= m_items.size()) {
        m_items.at(itemId - 1)->setEnabled(!disabled);
    }
}

void RowMenu::setMenuItemText(int itemId, const QString& text)
{
    if (itemId >= 1 && itemId <= m_items.size()) {
        m_items.at(itemId - 1)->setText(text);
    }
}

bool RowMenu::isMenuItemDisabled(int itemId) const
{
    // An unknown id reads as not disabled.
    return itemId >= 1 && itemId <= m_items.size() && !m_items.at(itemId - 1)->isEnabled();
}

void RowMenu::setMenuItemVisible(int itemId, bool visible)
{
    if (itemId >= 1 && itemId <= m_items.size()) {
        m_items.at(itemId - 1)->setVisible(visible);
    }
}

void RowMenu::popUpMenu(const QPoint& screenPos)
{
    if (m_menu) {
        // popup returns at once; a choice reaches the routine later through the action's triggered
        // signal.
        m_menu->popup(screenPos);
    }
}
