// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "widgets/SkinnedDialog.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

// "关于": the version, the licence, the third-party components with their licences and where the source is.
// The text area shows the component list, or the licence's whole text after "许可证全文". "确定", Esc and the
// close control end it.
class AboutDialog : public SkinnedDialog
{
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);

    QLabel* versionLabel() const { return m_version; }
    QLabel* licenceLabel() const { return m_licence; }
    QLabel* sourceLabel() const { return m_source; }
    QPlainTextEdit* textArea() const { return m_text; }
    QPushButton* switchButton() const { return m_switch; }
    QPushButton* okButton() const { return m_ok; }
    bool showsLicenceText() const { return m_showsLicence; }

private:
    void showText(bool licence);

    QLabel* m_version;
    QLabel* m_licence;
    QLabel* m_source;
    QLabel* m_textCaption;
    QPlainTextEdit* m_text;
    QPushButton* m_switch;
    QPushButton* m_ok;
    bool m_showsLicence = false;
};
