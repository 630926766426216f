// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "book/PasswordCheck.h"
#include "core/Text.h"

#include "widgets/SkinnedDialog.h"

#include <memory>

namespace Ui
{
    class PasswordCheckDialog;
}
class QLabel;
class QTableView;
class QTimer;
class RecordTableView;
class PasswordFindingsModel;

// "密码体检": lists the rows whose password is empty, the same as another row's, or weak, by row number, category,
// account and reason (for a weak one, why and how soon it falls), never the password. The check runs in slices between
// events, so that a long table never freezes the window; the list fills as it goes. Choosing a line (Enter, a
// double-click or "转到该行") closes the box and goes to that row of the table, as find does: current row, scrolled
// into view, framed.
class PasswordCheckDialog : public SkinnedDialog
{
    Q_OBJECT
public:
    // The table outlives the dialog.
    explicit PasswordCheckDialog(RecordTableView* table, QWidget* parent = nullptr);
    ~PasswordCheckDialog() override;

    QTableView* findingsList() const;
    QLabel* statusLabel() const;
    bool isChecking() const;

private:
    void checkSlice();
    void showStatus(const QString& text);
    void goToRow(const QModelIndex& line);

    std::unique_ptr<Ui::PasswordCheckDialog> m_ui;
    RecordTableView* m_table;
    PasswordCheck m_check;
    PasswordFindingsModel* m_findings;
    QTimer* m_slices;
};
