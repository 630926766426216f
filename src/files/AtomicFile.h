#pragma once

#include "files/ReplacedFile.h"

#include <QSaveFile>
#include <QString>

// A file replaced in one step: written to a temporary file beside it, synced and renamed over it, so
// that a crash leaves the old file or the new one, never a mix; a full disk fails the write or the
// commit and leaves the old file. What is written is handed to the disk as it comes, so that the
// final sync finds little left to write.
class AtomicFile
{
public:
    explicit AtomicFile(const QString& path);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Owner only: readable and writable by its owner alone, whatever the process's mask allows.
    bool open(bool ownerOnly);
    bool write(const char* data, qsizetype size);
    // Syncs the file, renames it over the old one and syncs the folder. False when anything failed;
    // without a commit the temporary file is removed and the old one stays. With `replaced`, an old
    // file of a megabyte or more is held there after a commit, to be let go by the caller.
    bool commit(ReplacedFile* replaced = nullptr);
    QString errorString() const;

private:
    QSaveFile m_file;
    bool m_ok = false;
    qint64 m_written = 0;
    qint64 m_handedToDisk = 0;
};
