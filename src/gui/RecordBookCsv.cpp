// The book window's CSV commands: accounts from and to other programs' CSV files.
#include "gui/RecordBookWindow.h"

#include "book/RecordTableModel.h"
#include "exchange/CsvFile.h"
#include "gui/AppState.h"
#include "gui/RecordTableView.h"
#include "widgets/WaitCursor.h"

void RecordBookWindow::exportCsv(const QString& path)
{
    int row = 0;
    int column = 0;
    if (CsvFile::findLostCell(model(), &row, &column)) {
        const QString body
            = QStringLiteral("第%1行“%2”中含有不是 GBK 文字的字节，写入 CSV 文件后导入时无法原样恢复。是否仍然导出？")
                  .arg(row)
                  .arg(model().columnTitle(column));
        if (showNoticeBox(QStringLiteral("提示"), body, { QStringLiteral("仍然导出"), QStringLiteral("取消导出") })
            != 1) {
            return;
        }
    }
    bool exported = false;
    {
        const WaitCursor wait;
        exported = CsvFile::exportTable(path, model());
    }
    if (exported) {
        showNoticeBox(QStringLiteral("提示"), QStringLiteral("保存成功"), { QStringLiteral("确认") });
    } else {
        showNoticeBox(QStringLiteral("告警 :"), QStringLiteral("导出失败：无法写入该文件"), { QStringLiteral("确认") });
    }
}

void RecordBookWindow::importCsv(const QString& path)
{
    CsvFile::Import import;
    QString error;
    bool read = false;
    {
        const WaitCursor wait;
        read = CsvFile::read(path, import, &error);
    }
    if (!read) {
        showNoticeBox(QStringLiteral("告警 :"), error, { QStringLiteral("确认") });
        return;
    }
    if (!import.columns.known
        && showNoticeBox(QStringLiteral("提示"), CsvFile::columnsQuestion(import),
               { QStringLiteral("导入"), QStringLiteral("取消导入") })
            != 1) {
        return;
    }
    {
        const WaitCursor wait;
        CsvFile::appendTo(import, model(), m_hiddenPasswords, isHiding());
    }
    table()->redrawTable();
    table()->scrollToRow(table()->rowCount());
}
