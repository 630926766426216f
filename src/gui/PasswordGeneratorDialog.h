// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "book/PasswordGenerator.h"
#include "core/Text.h"

#include "widgets/SkinnedDialog.h"

#include <memory>

namespace Ui
{
    class PasswordGeneratorDialog;
}

// "生成密码": the length, the kinds of characters and "不含易混淆字符"; every change draws a new password,
// "重新生成" draws another, "填入" accepts the one shown (the caller writes it into the cell), "取消" rejects.
class PasswordGeneratorDialog : public SkinnedDialog
{
    Q_OBJECT
public:
    explicit PasswordGeneratorDialog(QWidget* parent = nullptr);
    ~PasswordGeneratorDialog() override;

    PasswordGenerator::Options options() const;
    // The password shown; empty while no kind is chosen.
    Text password() const { return m_password; }
    void regenerate();

private:
    std::unique_ptr<Ui::PasswordGeneratorDialog> m_ui;
    Text m_password;
};
