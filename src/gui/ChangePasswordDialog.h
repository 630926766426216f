// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "widgets/SkinnedDialog.h"

class EditBox;
class QPushButton;

// "修改密码": the old login password once, the new one twice. exec() gives Accepted on "确认" and Rejected
// on "取消", Esc or the close control; the boxes keep their texts until the dialog goes, so that a refused
// change can be shown again as it was.
class ChangePasswordDialog : public SkinnedDialog
{
    Q_OBJECT
public:
    explicit ChangePasswordDialog(QWidget* parent = nullptr);

    EditBox* oldPasswordBox() const { return m_old; }
    EditBox* newPasswordBox() const { return m_new; }
    EditBox* confirmationBox() const { return m_confirmation; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    EditBox* m_old;
    EditBox* m_new;
    EditBox* m_confirmation;
    QPushButton* m_confirm;
    QPushButton* m_cancel;
};
