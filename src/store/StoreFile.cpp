#include "store/RecordStore.h"

#include "core/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

// The store's file on disk: its lock, reading it whole, replacing it whole, and what failures mean.

namespace
{
    constexpr int kLockWaitMs = 1000;
} // namespace

StoreLock::StoreLock(const QString& storePath)
    : m_lock(std::make_unique<QLockFile>(storePath + QStringLiteral(".lock")))
{
    // Qt takes over a lock whose owner is not running; age alone takes over one without an owner,
    // since a live owner keeps its lock file locked and such a lock is never removed.
    m_lock->setStaleLockTime(kStaleMs);
}

StoreLock::~StoreLock() = default;

StoreError StoreLock::acquire()
{
    if (m_lock->tryLock(kLockWaitMs)) {
        QFile::setPermissions(m_lock->fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return StoreError::None;
    }
    return m_lock->error() == QLockFile::LockFailedError ? StoreError::Busy : StoreError::WriteFailed;
}

StoreError RecordStore::readFile(const QString& path, QByteArray& bytes)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        return StoreError::SymbolicLink;
    }
    if (!info.exists()) {
        return StoreError::Missing;
    }
    QFile in(path);
    if (!info.isFile() || !in.open(QIODevice::ReadOnly)) {
        return StoreError::Unreadable;
    }
    if (in.size() > StoreFormat::kMaxFileSize) {
        return StoreError::TooLarge;
    }
    bytes = in.readAll();
    return in.error() == QFileDevice::NoError ? StoreError::None : StoreError::Unreadable;
}

StoreError RecordStore::writeFile(const QString& path, QByteArrayView bytes)
{
    AtomicFile file(path);
    if (file.open() && file.write(bytes) && file.commit()) {
        return StoreError::None;
    }
    switch (file.error()) {
    case AtomicFile::Error::SymbolicLink:
        return StoreError::SymbolicLink;
    case AtomicFile::Error::FolderNotSynced:
        return StoreError::NotSynced;
    default:
        return StoreError::WriteFailed;
    }
}

QString RecordStore::normalizedPath(const QString& path)
{
    QString p = path;
    if (QFileInfo(p).suffix().isEmpty()) {
        p += QStringLiteral(".edb");
    }
    return QDir::cleanPath(QDir::current().absoluteFilePath(p));
}

void RecordStore::setKdfCost(quint64 opsLimit, std::size_t memLimit)
{
    StoreFormat::setKdfCost(opsLimit, memLimit);
}

StoreError RecordStore::inspect(const QByteArray& fileBytes, QByteArrayView password)
{
    StoreContents contents;
    return StoreFormat::decode(fileBytes, password, contents);
}

QString RecordStore::errorString(StoreError error)
{
    switch (error) {
    case StoreError::None:
        return {};
    case StoreError::Missing:
        return QStringLiteral("数据文件不存在");
    case StoreError::Unreadable:
        return QStringLiteral("磁盘或文件夹拒绝读取数据文件");
    case StoreError::Busy:
        return QStringLiteral("数据文件正被另一个程序使用");
    case StoreError::Damaged:
        return QStringLiteral("数据文件已损坏");
    case StoreError::WrongPassword:
        return QStringLiteral("密码无法打开数据文件");
    case StoreError::AlreadyOpen:
        return QStringLiteral("数据文件已经打开");
    case StoreError::UnsupportedVersion:
        return QStringLiteral("数据文件的格式或密钥参数不受支持");
    case StoreError::InvalidFields:
        return QStringLiteral("字段列表无效");
    case StoreError::WriteFailed:
        return QStringLiteral("磁盘或文件夹拒绝写入");
    case StoreError::NotSynced:
        return QStringLiteral("新内容已写入，但系统未能确认它已存到磁盘");
    case StoreError::SymbolicLink:
        return QStringLiteral("数据文件是符号链接，程序不会写入它指向的位置");
    case StoreError::TooLarge:
        return QStringLiteral("数据文件将超过 2 GiB 的上限");
    case StoreError::Changed:
        return QStringLiteral("数据文件在读取之后已被另一个程序修改");
    case StoreError::NoCurrentStore:
        return QStringLiteral("没有打开的数据文件");
    case StoreError::NoSuchField:
        return QStringLiteral("数据文件没有这个字段");
    case StoreError::NoCurrentRecord:
        return QStringLiteral("没有当前记录");
    case StoreError::TransactionActive:
        return QStringLiteral("上一次更改尚未完成");
    }
    return {};
}
