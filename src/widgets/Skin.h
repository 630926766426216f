// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QWidget;

// The one light skin shared by every window and box of the program.
class Skin
{
public:
    // 宋体 at 12 pixels, falling back to Microsoft YaHei on Windows and to the CJK fonts a fresh Linux machine has.
    static QFont titleFont();
    static QString styleSheet();
    // Styles a window: the stylesheet on the window, 宋体 on its buttons, labels and title bar.
    static void applyTo(QWidget* window);
    // The window icon, 109 x 128, drawn in code so no image file has to travel with the program.
    static QPixmap iconImage();
    static QIcon windowIcon();
};
