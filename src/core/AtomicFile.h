// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>

// A file replaced in one step: written to a temporary file in the same folder, every write checked,
// synced, renamed over the old one, and the folder synced. A crash leaves the old file or the new
// one, never a mix. The file is readable by its owner only; a path that is a symbolic link (on Windows
// any reparse point) is refused, never followed. Temporary files a killed copy left beside the target
// are removed by the next open. Asked to keep versions, it keeps the file it replaces as "<file>.1", the
// one before as "<file>.2" and so on; the oldest is dropped.
class AtomicFile
{
public:
    enum class Error {
        None,
        SymbolicLink, // the path is a symbolic link: nothing was written
        WriteFailed, // the disk or folder refused: the old file is as it was
        FolderNotSynced, // the new file is in place, but the folder's sync failed
    };

    explicit AtomicFile(const QString& path, int keptVersions = 0);
    ~AtomicFile(); // without a commit, removes the temporary file
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool open();
    bool write(QByteArrayView bytes);
    bool write(const char* data, qsizetype size) { return write(QByteArrayView(data, size)); }
    bool commit();
    Error error() const { return m_error; }
    QString errorString() const;

    // A temporary file left by a kill is this old at least before it is removed.
    static constexpr int kStaleTemporarySeconds = 60;

private:
    void fail(Error error);

    bool keepReplacedFile();

    QString m_path;
    int m_keptVersions = 0;
    QFile m_temp;
    Error m_error = Error::None;
    bool m_committed = false;
};
