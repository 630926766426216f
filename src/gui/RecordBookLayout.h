// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QSize>

class QWidget;

// The book window's controls in layouts that follow the window's size: the table takes the room added or
// taken; the command buttons, in the order the form places them, wrap onto a further row where the width
// runs out; under them the line that tells the current cell's mark and the hiding hint.
class RecordBookLayout
{
public:
    // The narrowest the window gets: the buttons wrap before, and the hint keeps its line.
    static constexpr int MinimumWidth = 720;
    static constexpr int MinimumTableHeight = 150;

    // Lays out the window's direct children and adds a size grip; gives the smallest size that keeps every
    // control whole.
    static QSize apply(QWidget* window, QWidget* table, QWidget* markLine, QWidget* hint);
};
