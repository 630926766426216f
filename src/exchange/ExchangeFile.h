#pragma once

#include "text/Text.h"

#include <QList>
#include <QString>

class RecordTableModel;

// Export and import of the exchange text file, on the table model.
class ExchangeFile
{
public:
    // Writes columns 2 to 9 of every row, atomically; true only once the bytes are on disk.
    static bool exportTable(const QString& path, const RecordTableModel& table, QString* error = nullptr);
    // Appends one row per eight items after the table's rows; in hiding mode the passwords go to
    // the list and the cells show the mask. False, with nothing changed, when the file cannot be read.
    static bool importInto(const QString& path, RecordTableModel& table, QList<Text>& hiddenPasswords, bool hiding,
        QString* error = nullptr);
};
