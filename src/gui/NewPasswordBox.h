// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "widgets/SkinnedDialog.h"

class EditBox;
class QPushButton;

// "登录密码已在另一处修改，请输入新的登录密码": asked by a save that found the store under another
// password. exec() gives Accepted on "确认" and Rejected on "取消", Esc or the close control.
class NewPasswordBox : public SkinnedDialog
{
    Q_OBJECT
public:
    explicit NewPasswordBox(QWidget* parent = nullptr);

    EditBox* passwordBox() const { return m_password; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    EditBox* m_password;
    QPushButton* m_confirm;
    QPushButton* m_cancel;
};
