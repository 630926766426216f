// SPDX-License-Identifier: GPL-3.0-or-later

// The Windows virtual-key codes that the edit box's key event reports.
#include "widgets/EditBox.h"

#include <QHash>
#include <QKeyEvent>

// Maps a Qt key to the code Windows gives the same key on a US layout. It reads only key(), so
// modifiers and the event's text play no part, and the event must not be null. Any key that the
// branches and the table leave out, such as a media key, gives 0.
int EditBox::virtualKeyCode(const QKeyEvent* event)
{
    const int key = event->key();
    // Qt::Key_A to Key_Z and Key_0 to Key_9 have the ASCII values of the capital letter and the
    // digit, so they pass straight through. A small letter typed still arrives as its capital's
    // key.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
        return key; // Qt and Windows share these codes
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
        // F keys run in order in both: F1 gives 112, F5 gives 116 and F24 gives 135. Key_F25 and
        // above fall through to the table and get 0.
        return 112 + (key - Qt::Key_F1);
    }
    // Built once, on the first call. Backtab (Shift+Tab) reports Tab's code, and both Return and
    // the keypad's Enter report VirtualKeyEnter, so listeners of keyEvent see one code per key
    // whatever the shift state.
    static const QHash<int, int> codes {
        { Qt::Key_Backspace, 8 },
        { Qt::Key_Tab, 9 },
        { Qt::Key_Backtab, 9 },
        { Qt::Key_Return, EditBox::VirtualKeyEnter },
        { Qt::Key_Enter, EditBox::VirtualKeyEnter },
        { Qt::Key_Shift, 16 },
        { Qt::Key_Control, 17 },
        { Qt::Key_Alt, 18 },
        { Qt::Key_Pause, 19 },
        { Qt::Key_CapsLock, 20 },
        { Qt::Key_Escape, 27 },
        { Qt::Key_Space, 32 },
        { Qt::Key_PageUp, 33 },
        { Qt::Key_PageDown, 34 },
        { Qt::Key_End, 35 },
        { Qt::Key_Home, 36 },
        { Qt::Key_Left, 37 },
        { Qt::Key_Up, 38 },
        { Qt::Key_Right, 39 },
        { Qt::Key_Down, 40 },
        { Qt::Key_Insert, 45 },
        { Qt::Key_Delete, 46 },
        { Qt::Key_Meta, 91 },
        { Qt::Key_Menu, 93 },
        { Qt::Key_NumLock, 144 },
        { Qt::Key_ScrollLock, 145 },
        // Shifted digits come as their symbols; Windows reports the digit key.
        { Qt::Key_Exclam, 49 },
        { Qt::Key_At, 50 },
        { Qt::Key_NumberSign, 51 },
        { Qt::Key_Dollar, 52 },
        { Qt::Key_Percent, 53 },
        { Qt::Key_AsciiCircum, 54 },
        { Qt::Key_Ampersand, 55 },
        { Qt::Key_Asterisk, 56 },
        { Qt::Key_ParenLeft, 57 },
        { Qt::Key_ParenRight, 48 },
        // The OEM keys of a US keyboard, plain and shifted.
        { Qt::Key_Semicolon, 186 },
        { Qt::Key_Colon, 186 },
        { Qt::Key_Equal, 187 },
        { Qt::Key_Plus, 187 },
        { Qt::Key_Comma, 188 },
        { Qt::Key_Less, 188 },
        { Qt::Key_Minus, 189 },
        { Qt::Key_Underscore, 189 },
        { Qt::Key_Period, 190 },
        { Qt::Key_Greater, 190 },
        { Qt::Key_Slash, 191 },
        { Qt::Key_Question, 191 },
        { Qt::Key_QuoteLeft, 192 },
        { Qt::Key_AsciiTilde, 192 },
        { Qt::Key_BracketLeft, 219 },
        { Qt::Key_BraceLeft, 219 },
        { Qt::Key_Backslash, 220 },
        { Qt::Key_Bar, 220 },
        { Qt::Key_BracketRight, 221 },
        { Qt::Key_BraceRight, 221 },
        { Qt::Key_Apostrophe, 222 },
        { Qt::Key_QuoteDbl, 222 },
    };
    return codes.value(key, 0);
}
