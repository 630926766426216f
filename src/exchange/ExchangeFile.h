// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/Text.h"

#include <QList>
#include <QString>

class RecordTableModel;

// Export and import of the exchange text file, on the table model.
class ExchangeFile
{
public:
    // Larger files are refused before any byte is read: the whole file is held while it is split.
    static constexpr qint64 MaxImportBytes = qint64(256) << 20;

    // The whole file chosen for import (any format); false, with the message for the user, when it
    // cannot be read or is larger than the limit.
    static bool readImportFile(const QString& path, QByteArray& bytes, QString* error = nullptr);
    // The first cell of columns 2 to 9, row by row, that an export and import would not give back
    // whole (see ExchangeFormat::survivesRoundTrip); false when every cell comes back.
    static bool findLostCell(const RecordTableModel& table, int* row, int* column);
    // Writes columns 2 to 9 of every row, atomically and readable by the owner alone; true only once
    // the bytes are on disk.
    static bool exportTable(const QString& path, const RecordTableModel& table, QString* error = nullptr);
    // Appends one row per eight items after the table's rows. False, with nothing changed and `error` set to
    // the message for the user, when the file cannot be read, is too large, or holds text but no separator.
    static bool importInto(const QString& path, RecordTableModel& table, QString* error = nullptr);
};
