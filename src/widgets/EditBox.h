// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/Text.h"

#include <QLineEdit>
#include <QPointer>

#include <functional>

class QValidator;
class SecretClipboard;

// The skinned edit box: input flags that refuse classes of characters or all typing, a masked display
// with a chosen mask character, GBK text, and a key event for every key going down and coming up.
class EditBox : public QLineEdit
{
    Q_OBJECT
public:
    // Input flag bits.
    enum InputFlag {
        NoTyping = 1,
        Masked = 2,
        RefuseSmall = 4,
        RefuseCapital = 8,
        RefuseDigit = 16,
        RefuseDoubleByte = 32,
        RefuseSymbol = 64,
        RefuseFullStop = 128,
        RefuseBlank = 256,
        RefusePaste = 1024,
        RefuseCopy = 2048,
        RefuseCut = 4096,
    };

    // Windows virtual-key code of Enter, as keyEvent reports it.
    static constexpr int VirtualKeyEnter = 13;

    explicit EditBox(QWidget* parent = nullptr);

    void setInputFlags(int flags);
    int inputFlags() const { return m_flags; }

    // A box that takes a capital letter as its small letter, typed, pasted or set (a password that is not
    // case-sensitive); the character classes are checked on the folded text.
    void setFoldsCapitals(bool folds);
    bool foldsCapitals() const { return m_foldsCapitals; }

    // Keeps at most the first two GBK bytes: one double-byte character or up to two single-byte ones.
    // An empty mask stands for "*". The display draws the first character of the mask.
    void setMaskCharacter(const QString& mask);
    QString maskCharacter() const { return m_mask; }

    // Copies and cuts, by key and by the menu, go through this clipboard instead of the plain one (the
    // record table's cell editor); X11's selection buffer then never holds the box's text.
    void setSecretClipboard(SecretClipboard* clipboard);

    Text gbkText() const;
    void setGbkText(const Text& text);

    // The character class a character is sorted into: one of the Refuse* bits.
    static int characterClass(char32_t c);
    // The Windows virtual-key code of a key event, 0 when there is none.
    static int virtualKeyCode(const QKeyEvent* event);

signals:
    // down is 1 for a key going down, 0 for a key coming up.
    void keyEvent(int virtualKey, int down);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool refusesClasses() const;
    bool acceptsChange(QString& newText) const;
    bool acceptsUserChange(const QString& newText) const;
    void updateEchoMode();
    void editAsUser(const std::function<void()>& edit);
    void copySelection();
    void cutSelection();
    void dropSelectionBuffer();

    int m_flags = 0;
    bool m_foldsCapitals = false;
    QString m_mask = QStringLiteral("*");
    QValidator* m_validator;
    // The text before the user input being handled; only what that input adds is checked.
    QString m_textBeforeInput;
    bool m_inUserInput = false;
    QPointer<SecretClipboard> m_secretClipboard;
};
