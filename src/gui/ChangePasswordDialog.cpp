// SPDX-License-Identifier: GPL-3.0-or-later

#include "gui/ChangePasswordDialog.h"

#include "widgets/EditBox.h"

#include <QPushButton>

namespace
{
    // As at registration: masked, no double-byte characters, a capital letter taken as its small letter.
    constexpr int kNewPasswordFlags = EditBox::Masked | EditBox::RefuseDoubleByte;
} // namespace

ChangePasswordDialog::ChangePasswordDialog(QWidget* parent)
    : SkinnedDialog(QStringLiteral("修改密码"), parent)
{
    setObjectName(QStringLiteral("ChangePasswordDialog"));
    // The old password box only masks; unlike the two new boxes it neither refuses double-byte
    // characters nor folds capitals.
    m_old = addBox(QStringLiteral("旧密码"), EditBox::Masked, QStringLiteral("编辑框EX_旧密码"));
    m_new = addBox(QStringLiteral("新密码"), kNewPasswordFlags, QStringLiteral("编辑框EX_新密码"));
    m_confirmation = addBox(QStringLiteral("确认新密码"), kNewPasswordFlags, QStringLiteral("编辑框EX_确认新密码"));
    // Both new boxes fold capitals alike, so that the two entries are taken in the same way before
    // they are compared.
    m_new->setFoldsCapitals(true);
    m_confirmation->setFoldsCapitals(true);
    m_confirm = addButton(QStringLiteral("确认"), QStringLiteral("按钮EX1_确认修改"), true);
    m_cancel = addButton(QStringLiteral("取消"), QStringLiteral("按钮EX1_取消修改"));
    finishLayout();
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    // 取消 ends with Rejected, the same result that Esc and the close control give.
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(Rejected); });
}
