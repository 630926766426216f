// SPDX-License-Identifier: GPL-3.0-or-later

#include "gui/UnlockBox.h"

#include "widgets/EditBox.h"

#include <QPushButton>

UnlockBox::UnlockBox(QWidget* parent)
    : SkinnedDialog(QStringLiteral("已锁定，请输入登录密码"), parent, Closing::OnlyAsks)
{
    setObjectName(QStringLiteral("UnlockBox"));
    // The password box is masked; reading and checking what was typed is left to whoever handles
    // unlockAsked.
    m_password = addBox(QStringLiteral("登录密码"), EditBox::Masked, QStringLiteral("编辑框EX_解锁密码"));
    m_unlock = addButton(QStringLiteral("解锁"), QStringLiteral("按钮EX1_解锁"), true);
    m_close = addButton(QStringLiteral("关闭"), QStringLiteral("按钮EX1_关闭"));
    finishLayout();
    // The unlock button only emits unlockAsked; nothing is checked here.
    connect(m_unlock, &QPushButton::clicked, this, &UnlockBox::unlockAsked);
    // The title bar's close control is the same as the button.
    connect(m_close, &QPushButton::clicked, this, &SkinnedDialog::closeAsked);
}
