// SPDX-License-Identifier: GPL-3.0-or-later

#include "gui/NewPasswordBox.h"

#include "widgets/EditBox.h"

#include <QPushButton>

// The dialog's title carries the whole question, so the body needs only the password box and the
// two buttons.
NewPasswordBox::NewPasswordBox(QWidget* parent)
    : SkinnedDialog(QStringLiteral("登录密码已在另一处修改，请输入新的登录密码"), parent)
{
    setObjectName(QStringLiteral("NewPasswordBox"));
    m_password = addBox(QStringLiteral("登录密码"), EditBox::Masked, QStringLiteral("编辑框EX_新登录密码"));
    m_confirm = addButton(QStringLiteral("确认"), QStringLiteral("按钮EX1_确认新密码"), true);
    // 取消 ends with Rejected, as Esc and the close control do, so a caller only has to tell
    // Accepted from everything else.
    m_cancel = addButton(QStringLiteral("取消"), QStringLiteral("按钮EX1_取消保存"));
    finishLayout();
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(Rejected); });
}
