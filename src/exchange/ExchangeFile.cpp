#include "exchange/ExchangeFile.h"

#include "book/RecordBook.h"
#include "exchange/ExchangeFormat.h"
#include "ui/RecordTableModel.h"

#include <QFile>
#include <QSaveFile>

bool ExchangeFile::exportTable(const QString& path, const RecordTableModel& table, QString* error)
{
    const Text text = ExchangeFormat::build(
        table.recordRowCount(), [&table](int row, int item) { return table.cellText(row + 1, item + 2); });
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        if (error) {
            *error = file.errorString();
        }
        return false;
    }
    return true;
}

bool ExchangeFile::importInto(
    const QString& path, RecordTableModel& table, QList<Text>& hiddenPasswords, bool hiding, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) {
            *error = file.errorString();
        }
        return false;
    }
    const Text text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error) {
            *error = file.errorString();
        }
        return false;
    }
    const QList<QByteArrayView> items = ExchangeFormat::splitViews(text);
    const qsizetype rows = ExchangeFormat::wholeRows(items.size());
    RecordBook::prepareHiddenListForAppend(table, hiddenPasswords, hiding);
    std::array<Text, RecordBook::FieldCount> fields;
    for (qsizetype k = 0; k < rows; ++k) {
        for (int c = 0; c < RecordBook::FieldCount; ++c) {
            fields[static_cast<size_t>(c)] = items.at(k * ExchangeFormat::itemsPerRow + c).toByteArray();
        }
        RecordBook::appendRecord(table, fields, hiding ? &hiddenPasswords : nullptr);
    }
    table.flushDeferred();
    return true;
}
