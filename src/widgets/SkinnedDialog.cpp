// SPDX-License-Identifier: GPL-3.0-or-later

#include "widgets/SkinnedDialog.h"

#include "widgets/EditBox.h"
#include "widgets/ScreenFit.h"
#include "widgets/Skin.h"
#include "widgets/TitleBar.h"

#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The form and button rows join m_content where the first addBox and the first addButton are
// called, so a text added between two boxes still sits above the form, and every box goes into
// that single form.
SkinnedDialog::SkinnedDialog(const QString& heading, QWidget* parent, Closing closing)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_titleBar(new TitleBar(this))
    , m_content(new QVBoxLayout)
{
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(heading);
    setAccessibleName(heading);
    m_titleBar->setObjectName(QStringLiteral("窗口EX1"));
    m_titleBar->setTitle(heading);
    m_titleBar->setMinimiseVisible(false);
    // The title bar's close control goes the same way as Esc through closeAsked; with
    // Closing::OnlyAsks nothing here closes the dialog, so the subclass must answer closeAsked
    // itself.
    connect(m_titleBar, &TitleBar::closeClicked, this, &SkinnedDialog::closeAsked);
    if (closing == Closing::Rejects) {
        connect(this, &SkinnedDialog::closeAsked, this, [this] { done(Rejected); });
    }

    m_content->setContentsMargins(20, 16, 20, 14);
    m_content->setSpacing(12);
    auto* layout = new QVBoxLayout(this);
    // The 1-pixel margin keeps a ring of the dialog's own background visible around the title bar
    // and the content.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(m_titleBar);
    layout->addLayout(m_content);
}

void SkinnedDialog::reject()
{
    // Esc and the close control ask; nothing closes the dialog behind the subclass's back.
    emit closeAsked();
}

void SkinnedDialog::showEvent(QShowEvent* event)
{
    // The base handler runs first, so the dialog is shown before it is raised and activated.
    QDialog::showEvent(event);
    // A dialog that opens by itself (the lock) must take the keyboard, or typing goes nowhere.
    raise();
    activateWindow();
}

QLabel* SkinnedDialog::addText(const QString& text)
{
    auto* label = new QLabel(text, this);
    // Plain text, so a string that looks like HTML is shown as typed.
    label->setTextFormat(Qt::PlainText);
    m_content->addWidget(label);
    return label;
}

EditBox* SkinnedDialog::addBox(const QString& caption, int inputFlags, const QString& objectName)
{
    // The form is created lazily. An addBox call after later content still adds its row to this
    // one form.
    if (!m_boxes) {
        auto* form = new QFormLayout;
        form->setHorizontalSpacing(10);
        form->setVerticalSpacing(10);
        m_content->addLayout(form);
        m_boxes = form;
    }
    auto* box = new EditBox(this);
    box->setObjectName(objectName);
    box->setInputFlags(inputFlags);
    box->setAccessibleName(caption);
    box->setMinimumWidth(200);
    auto* label = new QLabel(caption, this);
    // The buddy lets the caption pass focus to its box.
    label->setBuddy(box);
    // m_boxes is only ever set to the QFormLayout made above.
    static_cast<QFormLayout*>(m_boxes)->addRow(label, box);
    return box;
}

void SkinnedDialog::addContent(QWidget* widget)
{
    m_content->addWidget(widget);
}

void SkinnedDialog::addForm(QWidget* body)
{
    // The size the body was drawn at becomes its minimum. Its margins go to zero so that only
    // m_content's margins frame it.
    body->setMinimumSize(body->size());
    if (QLayout* layout = body->layout()) {
        layout->setContentsMargins(0, 0, 0, 0);
    }
    addContent(body);
}

QPushButton* SkinnedDialog::addButton(const QString& caption, const QString& objectName, bool isDefault)
{
    if (!m_buttons) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        // This leading stretch and the trailing one added in finishLayout centre the buttons
        // between them.
        row->addStretch();
        m_content->addLayout(row);
        m_buttons = row;
    }
    auto* button = new QPushButton(caption, this);
    button->setObjectName(objectName);
    button->setAccessibleName(caption);
    button->setDefault(isDefault);
    static_cast<QHBoxLayout*>(m_buttons)->addWidget(button);
    m_buttonList.append(button);
    return button;
}

void SkinnedDialog::finishLayout()
{
    if (m_buttons) {
        static_cast<QHBoxLayout*>(m_buttons)->addStretch();
    }
    Skin::applyTo(this);
    // The list includes buttons that came in through addForm or addContent, not just those in
    // m_buttonList. Auto-default lets Enter press whichever of them has the keyboard.
    const auto buttons = findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        button->setAutoDefault(true);
    }
    const QFontMetrics metrics(Skin::titleFont());
    // Only buttons made by addButton get sized. A caption 60 px wide gives 60 + 24 = 84 px; one 30
    // px wide gives 54, which is raised to the 72 px floor; the height is always 28.
    for (QPushButton* button : std::as_const(m_buttonList)) {
        button->setFixedSize(std::max(72, metrics.horizontalAdvance(button->text()) + 24), 28);
    }
    adjustSize();
    // The content's own size is frozen, so the user cannot resize the dialog.
    setFixedSize(size());
    ScreenFit::place(this, size());
}
