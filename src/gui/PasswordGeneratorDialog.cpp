// SPDX-License-Identifier: GPL-3.0-or-later

#include "gui/PasswordGeneratorDialog.h"
#include "ui_PasswordGeneratorDialog.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QPushButton>
#include <QSpinBox>

PasswordGeneratorDialog::PasswordGeneratorDialog(QWidget* parent)
    : SkinnedDialog(QStringLiteral("生成密码"), parent)
    , m_ui(new Ui::PasswordGeneratorDialog)
{
    // The form is the body under the skinned title bar.
    auto* body = new QWidget(this);
    m_ui->setupUi(body);
    addForm(body);
    setObjectName(QStringLiteral("passwordGenerator"));
    // Fixed-width, so that each character reads unambiguously.
    m_ui->passwordBox->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The range and the default are set before the connections below, so they draw no password.
    // The single regenerate() call after the connections draws the first one.
    m_ui->lengthBox->setRange(PasswordGenerator::MinLength, PasswordGenerator::MaxLength);
    m_ui->lengthBox->setValue(PasswordGenerator::DefaultLength);

    connect(m_ui->lengthBox, &QSpinBox::valueChanged, this, &PasswordGeneratorDialog::regenerate);
    // Unticking the look-alike box also draws anew, like each kind box.
    for (QCheckBox* box : { m_ui->digitsBox, m_ui->lowerBox, m_ui->upperBox, m_ui->symbolsBox, m_ui->lookAlikesBox }) {
        connect(box, &QCheckBox::toggled, this, &PasswordGeneratorDialog::regenerate);
    }
    connect(m_ui->regenerateButton, &QPushButton::clicked, this, &PasswordGeneratorDialog::regenerate);
    connect(m_ui->fillButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    regenerate();
    finishLayout();
}

PasswordGeneratorDialog::~PasswordGeneratorDialog()
{
    // The last password's bytes are overwritten with zeros before the dialog goes.
    m_password.fill('\0');
}

PasswordGenerator::Options PasswordGeneratorDialog::options() const
{
    PasswordGenerator::Options options;
    options.length = m_ui->lengthBox->value();
    // Each ticked box adds its kind's flag. With none ticked, kinds is 0, and regenerate() treats
    // the empty result as no kind chosen.
    options.kinds = (m_ui->digitsBox->isChecked() ? PasswordGenerator::Digits : 0)
        | (m_ui->lowerBox->isChecked() ? PasswordGenerator::Lower : 0)
        | (m_ui->upperBox->isChecked() ? PasswordGenerator::Upper : 0)
        | (m_ui->symbolsBox->isChecked() ? PasswordGenerator::Symbols : 0);
    options.withoutLookAlikes = m_ui->lookAlikesBox->isChecked();
    return options;
}

void PasswordGeneratorDialog::regenerate()
{
    // The old bytes are zeroed before assignment replaces them, which would otherwise drop them
    // unwiped.
    m_password.fill('\0');
    m_password = PasswordGenerator::generate(options());
    const bool any = !m_password.isEmpty();
    // ASCII only: the bytes are the characters.
    m_ui->passwordBox->setText(QString::fromLatin1(m_password));
    // An empty password shows the hint and disables 填入 and 重新生成 until a kind is ticked again.
    m_ui->kindsHint->setVisible(!any);
    m_ui->fillButton->setEnabled(any);
    m_ui->regenerateButton->setEnabled(any);
}
