// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDialog>
#include <QList>

class QLabel;
class QPushButton;
class QVBoxLayout;
class EditBox;
class TitleBar;

// A modal dialog in the program's skin: a heading in a skinned title bar over rows of labelled boxes and
// a row of buttons, centred on the screen and in front of the other windows. Its close control and Esc
// give closeAsked(), which closes the dialog as rejected unless the subclass says they mean more.
class SkinnedDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Closing { Rejects, OnlyAsks };
    SkinnedDialog(const QString& heading, QWidget* parent = nullptr, Closing closing = Closing::Rejects);

    TitleBar* titleBar() const { return m_titleBar; }

signals:
    void closeAsked();

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    // A line of text above the boxes.
    QLabel* addText(const QString& text);
    // A box with its caption on the left; the caption names the box for screen readers.
    EditBox* addBox(const QString& caption, int inputFlags, const QString& objectName);
    // A control of the subclass's own, below the texts and boxes added before it.
    void addContent(QWidget* widget);
    // A Designer form (set up on `body`) as the dialog's content, at the size it was drawn at or larger.
    void addForm(QWidget* body);
    // The default button is the one Enter in a box presses.
    QPushButton* addButton(const QString& caption, const QString& objectName, bool isDefault = false);
    // Sizes the dialog to its content and centres it on its screen's available area; call after the last
    // add. Enter presses whichever button has the keyboard.
    void finishLayout();

private:
    TitleBar* m_titleBar;
    QVBoxLayout* m_content;
    QLayout* m_boxes = nullptr;
    QLayout* m_buttons = nullptr;
    QList<QPushButton*> m_buttonList;
};
