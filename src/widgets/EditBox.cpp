// SPDX-License-Identifier: GPL-3.0-or-later

#include "widgets/EditBox.h"

#include "core/AsciiCase.h"
#include "core/Gbk.h"
#include "widgets/SecretClipboard.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QProxyStyle>
#include <QStringView>
#include <QValidator>

#include <functional>
#include <limits>

namespace
{
    // Answers Invalid for a change the box refuses; QLineEdit then undoes the whole change, so a pasted
    // or committed text is refused whole. A change it accepts may come back altered (folded), and QLineEdit
    // takes it so.
    class InputValidator : public QValidator
    {
    public:
        InputValidator(std::function<bool(QString&)> accepts, QObject* parent)
            : QValidator(parent)
            , m_accepts(std::move(accepts))
        {
        }

        State validate(QString& input, int&) const override { return m_accepts(input) ? Acceptable : Invalid; }

    private:
        std::function<bool(QString&)> m_accepts;
    };

    // Draws the box's mask for every character of a masked text. A style sheet rule would be cached by the
    // style sheet engine and miss later changes; a style hint is asked every time.
    class MaskStyle : public QProxyStyle
    {
    public:
        explicit MaskStyle(const EditBox* box)
            : m_box(box)
        {
        }

        int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
            QStyleHintReturn* returnData) const override
        {
            if (hint == SH_LineEdit_PasswordCharacter) {
                const QChar first = m_box->maskCharacter().at(0);
                return first.isSurrogate() ? '*' : first.unicode();
            }
            if (hint == SH_LineEdit_PasswordMaskDelay) {
                return 0;
            }
            return QProxyStyle::styleHint(hint, option, widget, returnData);
        }

    private:
        const EditBox* m_box;
    };

    bool isUserInput(QEvent::Type type)
    {
        switch (type) {
        case QEvent::KeyPress:
        case QEvent::InputMethod:
        case QEvent::Drop:
        case QEvent::MouseButtonRelease: // the middle button pastes the selection on X11
            return true;
        default:
            return false;
        }
    }

    const int ClassBits = EditBox::RefuseSmall | EditBox::RefuseCapital | EditBox::RefuseDigit
        | EditBox::RefuseDoubleByte | EditBox::RefuseSymbol | EditBox::RefuseFullStop | EditBox::RefuseBlank;
} // namespace

EditBox::EditBox(QWidget* parent)
    : QLineEdit(parent)
    , m_validator(new InputValidator([this](QString& text) { return acceptsChange(text); }, this))
{
    setValidator(m_validator);
    // No cut beyond QLineEdit's default 32767 characters: a password or an account is kept whole.
    setMaxLength(std::numeric_limits<int>::max());
    auto* style = new MaskStyle(this);
    style->setParent(this);
    setStyle(style);
}

void EditBox::setInputFlags(int flags)
{
    m_flags = flags;
    setReadOnly(flags & NoTyping);
    updateEchoMode();
}

void EditBox::setFoldsCapitals(bool folds)
{
    m_foldsCapitals = folds;
    if (folds) {
        QString folded = text();
        AsciiCase::toSmall(folded);
        if (folded != text()) {
            setText(folded);
        }
    }
}

void EditBox::setMaskCharacter(const QString& mask)
{
    QString kept;
    int bytes = 0;
    for (qsizetype i = 0; i < mask.size();) {
        const qsizetype length = mask.at(i).isHighSurrogate() && i + 1 < mask.size() ? 2 : 1;
        const QString character = mask.mid(i, length);
        bytes += Gbk::encode(character).size();
        if (bytes > 2) {
            break;
        }
        kept += character;
        i += length;
    }
    m_mask = kept.isEmpty() ? QStringLiteral("*") : kept;
    updateEchoMode();
}

Text EditBox::gbkText() const
{
    return Gbk::encode(text());
}

void EditBox::setGbkText(const Text& text)
{
    setText(Gbk::decode(text));
}

int EditBox::characterClass(char32_t c)
{
    if (c >= 'a' && c <= 'z') {
        return RefuseSmall;
    }
    if (c >= 'A' && c <= 'Z') {
        return RefuseCapital;
    }
    if (c >= '0' && c <= '9') {
        return RefuseDigit;
    }
    if (c > 127) {
        return RefuseDoubleByte;
    }
    if (c == '.') {
        return RefuseFullStop;
    }
    if (c == ' ') {
        return RefuseBlank;
    }
    return RefuseSymbol;
}

bool EditBox::event(QEvent* event)
{
    if (!isUserInput(event->type()) || m_inUserInput) {
        const bool result = QLineEdit::event(event);
        if (event->type() == QEvent::MouseButtonDblClick) {
            dropSelectionBuffer();
        }
        return result;
    }
    QPointer<EditBox> self(this);
    m_inUserInput = true;
    m_textBeforeInput = text();
    const bool result = QLineEdit::event(event);
    if (self) {
        m_inUserInput = false;
        dropSelectionBuffer();
    }
    return result;
}

void EditBox::keyPressEvent(QKeyEvent* event)
{
    // A handler of the key may change the text from code: that change is not the user's input.
    QPointer<EditBox> self(this);
    const bool inUserInput = m_inUserInput;
    m_inUserInput = false;
    emit keyEvent(virtualKeyCode(event), 1);
    if (!self) {
        return;
    }
    m_inUserInput = inUserInput;
    m_textBeforeInput = text();

    const bool masked = m_flags & Masked;
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if ((enter && (m_flags & NoTyping)) || (event->matches(QKeySequence::Copy) && (masked || (m_flags & RefuseCopy)))
        || (event->matches(QKeySequence::Cut) && (masked || (m_flags & RefuseCut)))
        || (event->matches(QKeySequence::Paste) && (m_flags & RefusePaste))) {
        event->accept();
        return;
    }
    if (m_secretClipboard && (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut))) {
        event->matches(QKeySequence::Copy) ? copySelection() : cutSelection();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void EditBox::keyReleaseEvent(QKeyEvent* event)
{
    if (!event->isAutoRepeat()) {
        QPointer<EditBox> self(this);
        emit keyEvent(virtualKeyCode(event), 0);
        if (!self) {
            return;
        }
    }
    QLineEdit::keyReleaseEvent(event);
}

void EditBox::contextMenuEvent(QContextMenuEvent* event)
{
    // Our own menu: Chinese captions, and every edit it makes passes the input flags as the user's input.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool editable = !isReadOnly();
    const bool plain = echoMode() == QLineEdit::Normal;
    auto add = [this, menu](const QString& name, const QString& caption, const QKeySequence& keys, bool enabled,
                   const std::function<void()>& edit) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(name);
        action->setShortcut(keys);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [this, edit] { editAsUser(edit); });
    };
    add(QStringLiteral("edit-undo"), QStringLiteral("撤销(&U)"), QKeySequence::Undo, editable && isUndoAvailable(),
        [this] { undo(); });
    add(QStringLiteral("edit-redo"), QStringLiteral("重做(&R)"), QKeySequence::Redo, editable && isRedoAvailable(),
        [this] { redo(); });
    menu->addSeparator();
    add(QStringLiteral("edit-cut"), QStringLiteral("剪切(&T)"), QKeySequence::Cut,
        editable && plain && hasSelectedText() && !(m_flags & RefuseCut), [this] { cutSelection(); });
    add(QStringLiteral("edit-copy"), QStringLiteral("复制(&C)"), QKeySequence::Copy,
        plain && hasSelectedText() && !(m_flags & RefuseCopy), [this] { copySelection(); });
    const QClipboard* clipboard = QGuiApplication::clipboard();
    add(QStringLiteral("edit-paste"), QStringLiteral("粘贴(&P)"), QKeySequence::Paste,
        editable && !(m_flags & RefusePaste) && clipboard && !clipboard->text().isEmpty(), [this] { paste(); });
    add(QStringLiteral("edit-delete"), QStringLiteral("删除(&D)"), QKeySequence(), editable && hasSelectedText(),
        [this] { del(); });
    menu->addSeparator();
    add(QStringLiteral("select-all"), QStringLiteral("全选(&A)"), QKeySequence::SelectAll,
        !text().isEmpty() && selectedText() != text(), [this] { selectAll(); });
    menu->popup(event->globalPos());
    event->accept();
}

void EditBox::editAsUser(const std::function<void()>& edit)
{
    // The menu stays open after its event has returned; its edits are the user's input all the same.
    m_inUserInput = true;
    m_textBeforeInput = text();
    edit();
    m_inUserInput = false;
}

void EditBox::setSecretClipboard(SecretClipboard* clipboard)
{
    m_secretClipboard = clipboard;
}

void EditBox::copySelection()
{
    if (!m_secretClipboard) {
        copy();
    } else if (hasSelectedText() && echoMode() == QLineEdit::Normal) {
        m_secretClipboard->copy(selectedText());
    }
}

void EditBox::cutSelection()
{
    if (!m_secretClipboard) {
        cut();
    } else if (hasSelectedText() && echoMode() == QLineEdit::Normal && !isReadOnly()) {
        m_secretClipboard->copy(selectedText());
        del();
    }
}

void EditBox::dropSelectionBuffer()
{
    // QLineEdit hands every selection to X11's selection buffer, unmarked and never cleared.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (m_secretClipboard && clipboard && clipboard->supportsSelection() && clipboard->ownsSelection()) {
        clipboard->clear(QClipboard::Selection);
    }
}

bool EditBox::refusesClasses() const
{
    return m_flags != 0 && m_flags != Masked && (m_flags & ClassBits);
}

bool EditBox::acceptsChange(QString& newText) const
{
    if (m_foldsCapitals) {
        AsciiCase::toSmall(newText);
    }
    return acceptsUserChange(newText);
}

bool EditBox::acceptsUserChange(const QString& newText) const
{
    // Text set from code is never filtered.
    if (!m_inUserInput || !refusesClasses()) {
        return true;
    }
    // Count the refused characters; the change may not add any beyond those the box held before.
    QHash<char32_t, int> added;
    for (char32_t c : QStringView(newText).toUcs4()) {
        if (m_flags & characterClass(c)) {
            ++added[c];
        }
    }
    if (added.isEmpty()) {
        return true;
    }
    for (char32_t c : QStringView(m_textBeforeInput).toUcs4()) {
        auto it = added.find(c);
        if (it != added.end()) {
            --it.value();
        }
    }
    for (int count : std::as_const(added)) {
        if (count > 0) {
            return false;
        }
    }
    return true;
}

void EditBox::updateEchoMode()
{
    setEchoMode((m_flags & Masked) ? QLineEdit::Password : QLineEdit::Normal);
    // QLineEdit asks the style for the mask only on a style change.
    QEvent styleChange(QEvent::StyleChange);
    changeEvent(&styleChange);
}
