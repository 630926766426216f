// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/AtomicFile.h"

#include "core/Platform.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace
{
    // "<name>.<8 hex digits>.tmp" beside the target.
    QString temporaryPattern(const QString& fileName)
    {
        // The name is escaped, since its dots would otherwise act as pattern syntax: "data.ini"
        // matches "data.ini.10a3f2c7.tmp" but not "dataxini.10a3f2c7.tmp".
        return QStringLiteral("^") + QRegularExpression::escape(fileName) + QStringLiteral("\\.[0-9a-f]{8}\\.tmp$");
    }

    void removeStaleTemporaries(const QFileInfo& target)
    {
        const QRegularExpression pattern(temporaryPattern(target.fileName()));
        // Only files older than the cutoff go: at 12:00:00 a temporary last written at 11:59:30
        // stays, as another running copy may still be writing it.
        const QDateTime staleBefore = QDateTime::currentDateTime().addSecs(-AtomicFile::kStaleTemporarySeconds);
        const QDir dir = target.absoluteDir();
        for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (!Platform::isLink(entry.absoluteFilePath()) && pattern.match(entry.fileName()).hasMatch()
                && entry.lastModified() < staleBefore) {
                QFile::remove(entry.absoluteFilePath());
            }
        }
    }
} // namespace

// Made absolute once, so a later change of working folder moves neither the target nor its ".keep"
// and numbered siblings.
AtomicFile::AtomicFile(const QString& path, int keptVersions)
    : m_path(QFileInfo(path).absoluteFilePath())
    , m_keptVersions(keptVersions)
{
}

AtomicFile::~AtomicFile()
{
    // An empty name means no temporary was ever created (open clears it after eight failed tries),
    // so no file under a name someone else holds is removed.
    if (!m_committed && !m_temp.fileName().isEmpty()) {
        m_temp.close();
        m_temp.remove();
    }
}

void AtomicFile::fail(Error error)
{
    // The first error is kept: a write that fails after a refused link still reports SymbolicLink.
    if (m_error == Error::None) {
        m_error = error;
    }
}

bool AtomicFile::open()
{
    const QFileInfo target(m_path);
    if (Platform::isLink(m_path)) {
        fail(Error::SymbolicLink);
        return false;
    }
    removeStaleTemporaries(target);
    // A fresh name, created exclusively: a link planted under it is not followed either.
    for (int attempt = 0; attempt < 8 && !m_temp.isOpen(); ++attempt) {
        // Setting bit 28 keeps the number at eight hex digits, as the stale-file pattern expects:
        // 0x1a2b becomes 0x10001a2b, "10001a2b".
        m_temp.setFileName(m_path + QLatin1Char('.')
            + QString::number(QRandomGenerator::system()->generate() | 0x10000000u, 16) + QStringLiteral(".tmp"));
        // NewOnly fails when the name already exists, so up to eight random names are tried.
        m_temp.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    if (!m_temp.isOpen()) {
        m_temp.setFileName(QString());
        fail(Error::WriteFailed);
        return false;
    }
    return true;
}

bool AtomicFile::write(QByteArrayView bytes)
{
    // Once any step has failed, every later write fails too, so a caller checking only commit
    // still learns of it.
    if (m_error != Error::None || !m_temp.isOpen() || m_temp.write(bytes.data(), bytes.size()) != bytes.size()) {
        fail(Error::WriteFailed);
        return false;
    }
    return true;
}

bool AtomicFile::commit()
{
    if (m_error != Error::None || !m_temp.isOpen() || !Platform::syncFile(m_temp)) {
        fail(Error::WriteFailed);
        return false;
    }
    m_temp.close();
    const QString kept = m_path + QStringLiteral(".keep");
    // A close error, or a target that has become a link since open, stops the commit before the
    // old file is touched.
    if (m_temp.error() != QFileDevice::NoError || Platform::isLink(m_path) || !keepReplacedFile()
        || !Platform::replaceFile(m_temp.fileName(), m_path)) {
        // The temporary stays for the destructor to remove, since m_committed is still false.
        QFile::remove(kept);
        fail(Platform::isLink(m_path) ? Error::SymbolicLink : Error::WriteFailed);
        return false;
    }
    m_committed = true;
    if (QFileInfo::exists(kept)) {
        // With three kept versions: ".2" becomes ".3", ".1" becomes ".2", then ".keep" becomes
        // ".1"; the previous ".3" is overwritten.
        for (int v = m_keptVersions; v > 1; --v) {
            Platform::replaceFile(
                m_path + QLatin1Char('.') + QString::number(v - 1), m_path + QLatin1Char('.') + QString::number(v));
        }
        Platform::replaceFile(kept, m_path + QStringLiteral(".1"));
    }
    // Synced after the rotation, so all the folder's renames reach the disk; a failure here leaves
    // the new file in place.
    if (!Platform::syncFolder(QFileInfo(m_path).absolutePath())) {
        fail(Error::FolderNotSynced);
        return false;
    }
    return true;
}

// The file about to be replaced gets a second name (or, where the file system has no links, a copy),
// owner-only whatever mode the file had: a link shares the mode, and the file itself goes next.
bool AtomicFile::keepReplacedFile()
{
    const QString kept = m_path + QStringLiteral(".keep");
    QFile::remove(kept);
    if (m_keptVersions <= 0 || !QFileInfo(m_path).isFile()) {
        return true;
    }
    if (!Platform::linkFile(m_path, kept) && !QFile::copy(m_path, kept)) {
        return false;
    }
    if (!QFile::setPermissions(kept, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        QFile::remove(kept);
        return false;
    }
    return true;
}

QString AtomicFile::errorString() const
{
    switch (m_error) {
    case Error::None:
        return {};
    case Error::SymbolicLink:
        return QStringLiteral("%1 是符号链接，程序不会写入它指向的位置").arg(QDir::toNativeSeparators(m_path));
    case Error::WriteFailed:
        return QStringLiteral("磁盘或文件夹拒绝写入 %1").arg(QDir::toNativeSeparators(m_path));
    case Error::FolderNotSynced:
        return QStringLiteral("新内容已写入 %1，但未能确认已存到磁盘").arg(QDir::toNativeSeparators(m_path));
    }
    return {};
}
