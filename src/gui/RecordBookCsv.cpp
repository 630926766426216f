// SPDX-License-Identifier: GPL-3.0-or-later

// The book window's CSV import: accounts from other programs' CSV files.
#include "gui/RecordBookWindow.h"

#include "book/RecordBook.h"
#include "book/RecordTableModel.h"
#include "exchange/CsvFile.h"
#include "gui/AppState.h"
#include "gui/RecordTableView.h"
#include "gui/TableHistory.h"
#include "widgets/WaitCursor.h"

void RecordBookWindow::importCsv(const QString& path)
{
    CsvFile::Import import;
    QString error;
    bool read = false;
    {
        // The wait cursor lives only while the file is read, so it is gone before any notice box
        // asks anything.
        const WaitCursor wait;
        read = CsvFile::read(path, import, &error);
    }
    if (!read) {
        showNoticeBox(QStringLiteral("告警 :"), error, { QStringLiteral("确认") });
        return;
    }
    // Only the first choice, 导入, which returns 1, goes on. 取消导入 or any other result ends without
    // touching the table.
    if (!import.columns.known
        && showNoticeBox(QStringLiteral("提示"), CsvFile::columnsQuestion(import),
               { QStringLiteral("导入"), QStringLiteral("取消导入") })
            != 1) {
        return;
    }
    // Counting rows before the append lets the history record the imported rows as one step that
    // an undo removes.
    const int rowsBefore = model().recordRowCount();
    {
        const WaitCursor wait;
        CsvFile::appendTo(import, model());
    }
    m_history->record(RecordBook::rowsImported(model(), rowsBefore));
    table()->redrawTable();
    // The view scrolls to the last row, where the imported rows were appended.
    table()->scrollToRow(table()->rowCount());
    showNoticeBox(QStringLiteral("提示"), CsvFile::importSummary(import), { QStringLiteral("确认") });
}
