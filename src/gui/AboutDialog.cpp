// SPDX-License-Identifier: GPL-3.0-or-later

#include "gui/AboutDialog.h"

#include "core/ProgramInfo.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

// Labels first, then the caption and text area, then the buttons; showText(false) fills the
// caption and the switch button, both created with empty text, before finishLayout.
AboutDialog::AboutDialog(QWidget* parent)
    : SkinnedDialog(QStringLiteral("关于"), parent)
{
    setObjectName(QStringLiteral("AboutDialog"));
    m_version = addText(QStringLiteral("Tavrinel 账户本  版本 %1").arg(ProgramInfo::version()));
    m_version->setObjectName(QStringLiteral("关于_版本"));
    m_licence = addText(ProgramInfo::licenceNotice());
    m_licence->setObjectName(QStringLiteral("关于_许可证"));
    m_source = addText(ProgramInfo::sourceLocation());
    m_source->setObjectName(QStringLiteral("关于_源代码"));
    // Each label's accessible name is its own text; wrapping keeps long notices within the
    // dialog's width, and mouse selection lets them be copied.
    for (QLabel* label : { m_version, m_licence, m_source }) {
        label->setAccessibleName(label->text());
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    m_textCaption = addText(QString());
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("关于_文本"));
    m_text->setReadOnly(true);
    // The lists and the licence are laid out in columns of fixed-width characters.
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // With no wrapping, lines wider than the fixed 600 by 260 area scroll sideways instead of
    // breaking the columns.
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFixedSize(600, 260);
    // The caption names the text area as its buddy, so the caption describes and leads to it.
    m_textCaption->setBuddy(m_text);
    addContent(m_text);
    m_switch = addButton(QString(), QStringLiteral("按钮EX1_许可证全文"));
    m_ok = addButton(QStringLiteral("确定"), QStringLiteral("按钮EX1_确定关于"), true);
    showText(false);
    finishLayout();
    m_ok->setFocus();
    // The first click shows the licence text, since the constructor started on the component list;
    // each later click flips it back.
    connect(m_switch, &QPushButton::clicked, this, [this] { showText(!m_showsLicence); });
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
}

void AboutDialog::showText(bool licence)
{
    m_showsLicence = licence;
    // The switch button always names the other text: with the licence shown it reads 第三方组件, with
    // the list shown 许可证全文.
    const QString caption = licence ? QStringLiteral("许可证全文") : QStringLiteral("第三方组件及其许可证");
    m_textCaption->setText(caption + QStringLiteral("："));
    m_text->setAccessibleName(caption);
    m_text->setPlainText(licence ? ProgramInfo::licenceText() : ProgramInfo::thirdPartyList());
    const QString other = licence ? QStringLiteral("第三方组件") : QStringLiteral("许可证全文");
    m_switch->setText(other);
    m_switch->setAccessibleName(other);
}
