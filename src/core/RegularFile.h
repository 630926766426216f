// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

// Reading a file the program did not write itself (a store, the settings, an import): only a regular
// file, never through a symbolic link, never blocking on a FIFO or device planted under its name, and
// never more than the caller can hold.
namespace RegularFile
{
    enum class Result { Read, Missing, SymbolicLink, NotRegular, Refused, TooLarge };
    // The whole file, when it is at most `maxSize` bytes; only its first `limit` bytes when limit >= 0.
    Result read(const QString& path, QByteArray& bytes, qint64 maxSize, qint64 limit = -1);
} // namespace RegularFile
