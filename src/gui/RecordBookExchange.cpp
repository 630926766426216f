// SPDX-License-Identifier: GPL-3.0-or-later

// The book window's exchange commands: export to and import from an exchange file; a CSV file by its name.
#include "gui/RecordBookWindow.h"
#include "ui_RecordBookWindow.h"

#include "book/RecordBook.h"
#include "book/RecordTableModel.h"
#include "core/RunDirectory.h"
#include "exchange/CsvFile.h"
#include "exchange/ExchangeFile.h"
#include "gui/AppState.h"
#include "gui/RecordTableView.h"
#include "gui/TableHistory.h"
#include "widgets/WaitCursor.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString RecordBookWindow::dialogFolder() const
{
    // A portable copy's exports sit beside it, as they always did; an installed copy's data folder is
    // hidden, and a file with every password in the clear does not belong beside the stores.
    if (RunDirectory::isPortable()) {
        return RunDirectory::path();
    }
    if (!m_lastDialogFolder.isEmpty()) {
        return m_lastDialogFolder;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void RecordBookWindow::exportAccounts()
{
    const CommandGuard::Run run = m_exportGuard.start();
    if (!run) {
        return;
    }
    // Once a session: the file is not the encrypted store, whoever opens it reads every password.
    if (!m_clearTextTold) {
        if (showNoticeBox(QStringLiteral("提示"),
                QStringLiteral("导出的文件以明文保存全部密码，任何能打开该文件的人都能看到它们。\n"
                               "请把它存放在安全的地方，用完后删除。是否继续导出？"),
                { QStringLiteral("继续导出"), QStringLiteral("取消导出") })
            != 1) {
            return;
        }
        m_clearTextTold = true;
    }
    const auto& choose = appState().services.chooseExportFile;
    const QString path = choose ? choose(this, dialogFolder()) : QString();
    if (path.isEmpty()) {
        return;
    }
    m_lastDialogFolder = QFileInfo(path).absolutePath();
    // The two formats lose different cells: "--" in an exchange file, bytes that are no text in a CSV file.
    const bool csv = CsvFile::isCsvPath(path);
    int row = 0;
    int column = 0;
    if (csv ? CsvFile::findLostCell(model(), &row, &column) : ExchangeFile::findLostCell(model(), &row, &column)) {
        const QString body = csv
            ? QStringLiteral("第%1行“%2”中含有不是 GBK 文字的字节，写入 CSV 文件后导入时无法原样恢复。是否仍然导出？")
            : QStringLiteral("第%1行“%2”中含有“--”、以“-”结尾或含有零字节，导出后再导入会错位。是否仍然导出？");
        if (showNoticeBox(QStringLiteral("提示"), body.arg(row).arg(model().columnTitle(column)),
                { QStringLiteral("仍然导出"), QStringLiteral("取消导出") })
            != 1) {
            return;
        }
    }
    bool exported = false;
    {
        const WaitCursor wait;
        exported = csv ? CsvFile::exportTable(path, model()) : ExchangeFile::exportTable(path, model());
    }
    if (exported) {
        showNoticeBox(QStringLiteral("提示"),
            QStringLiteral("已导出 %1 行到：\n%2").arg(model().recordRowCount()).arg(QDir::toNativeSeparators(path)),
            { QStringLiteral("确认") });
    } else {
        showNoticeBox(QStringLiteral("告警 :"), QStringLiteral("导出失败：无法写入该文件"), { QStringLiteral("确认") });
    }
}

void RecordBookWindow::importAccounts()
{
    const CommandGuard::Run run = m_importGuard.start();
    if (!run) {
        return;
    }
    const auto& choose = appState().services.chooseImportFile;
    const QString path = choose ? choose(this, dialogFolder()) : QString();
    if (path.isEmpty()) {
        return;
    }
    m_lastDialogFolder = QFileInfo(path).absolutePath();
    if (CsvFile::isCsvPath(path)) {
        importCsv(path);
        return;
    }
    QString error;
    bool imported = false;
    const int rowsBefore = model().recordRowCount();
    {
        const WaitCursor wait;
        imported = ExchangeFile::importInto(path, model(), &error);
    }
    if (!imported) {
        showNoticeBox(QStringLiteral("告警 :"), error, { QStringLiteral("确认") });
        return;
    }
    m_history->record(RecordBook::rowsImported(model(), rowsBefore));
    table()->redrawTable();
    table()->scrollToRow(table()->rowCount());
}
