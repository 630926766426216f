// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

class QMenu;
class QAction;

// The record table's context menu: a popup with top-level items, ids counting up from 1.
class RowMenu : public QObject
{
    Q_OBJECT
public:
    RowMenu();
    ~RowMenu() override;

    using ChosenRoutine = std::function<void(int itemId, int value)>;
    // How the menu looks, and the value handed to the chosen routine with the item's id.
    struct Options {
        QColor textColour = Qt::black;
        QColor disabledColour = QColor(96, 96, 96);
        int itemHeight = 25;
        int separatorHeight = 1;
        int iconWidth = 16;
        int iconHeight = 16;
        int spaceBeforeIcon = 3;
        int spaceAfterIcon = 3;
        int value = 0;
    };
    void createMenu(ChosenRoutine chosen, const Options& options);
    void createMenu(ChosenRoutine chosen) { createMenu(std::move(chosen), Options {}); }
    int addMenuItem(const QString& text, bool visible = true, bool disabled = false);
    void setMenuItemDisabled(int itemId, bool disabled);
    // Items that say what they will do change their text with it.
    void setMenuItemText(int itemId, const QString& text);
    bool isMenuItemDisabled(int itemId) const;
    // Items that apply to some cells only are shown for those.
    void setMenuItemVisible(int itemId, bool visible);
    void popUpMenu(const QPoint& screenPos);

    bool isSetUp() const { return m_menu != nullptr; }
    QMenu* menu() const { return m_menu.get(); }

private:
    std::unique_ptr<QMenu> m_menu;
    QList<QAction*> m_items;
    ChosenRoutine m_chosen;
    int m_value = 0;
};
