// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/Gbk.h"

#include <QFile>
#include <QString>

// GBK literals and whole files, for tests that compare bytes.
inline Text gbk(const char* utf8)
{
    return Gbk::encode(QString::fromUtf8(utf8));
}

// A file's bytes; empty when it cannot be read.
inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces a file's bytes; false when it cannot be written.
inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
