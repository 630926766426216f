// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "widgets/SkinnedDialog.h"

class EditBox;
class QPushButton;

// The box over a locked book: "已锁定，请输入登录密码", a masked box for the login password, and the
// buttons "解锁" and "关闭". It only reports the buttons; the book decides. Shown without a nested loop
// of its own, the lock that shows it waits for nothing.
class UnlockBox : public SkinnedDialog
{
    Q_OBJECT
public:
    explicit UnlockBox(QWidget* parent = nullptr);

    EditBox* passwordBox() const { return m_password; }
    QPushButton* unlockButton() const { return m_unlock; }
    QPushButton* closeButton() const { return m_close; }

signals:
    void unlockAsked();

public slots:
    // Esc does not end the lock, nor close the book.
    void reject() override { }

private:
    EditBox* m_password;
    QPushButton* m_unlock;
    QPushButton* m_close;
};
