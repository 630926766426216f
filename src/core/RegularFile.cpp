// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/RegularFile.h"

#include "core/Platform.h"

#include <QFile>

RegularFile::Result RegularFile::read(const QString& path, QByteArray& bytes, qint64 maxSize, qint64 limit)
{
    QFile file;
    // Each outcome but Opened maps to the Result of the same name, so nothing is read from a link,
    // FIFO or device.
    switch (Platform::openRegularFile(path, file)) {
    case Platform::OpenResult::Opened:
        break;
    case Platform::OpenResult::Missing:
        return Result::Missing;
    case Platform::OpenResult::SymbolicLink:
        return Result::SymbolicLink;
    case Platform::OpenResult::NotRegular:
        return Result::NotRegular;
    case Platform::OpenResult::Refused:
        return Result::Refused;
    }
    // Checked before reading: with maxSize 65536 and a 65537-byte file, bytes is left untouched.
    if (file.size() > maxSize) {
        return Result::TooLarge;
    }
    bytes = limit < 0 ? file.readAll() : file.read(limit);
    // A read error after a successful open is reported as Refused.
    return file.error() == QFileDevice::NoError ? Result::Read : Result::Refused;
}
