/*
 * Keeps the sign-in settings in an ini file in the run directory, read and written through
 * ProfileFile with every section, key and value encoded as GBK. The remember flag is stored as one
 * of two words, and the account is read or written only while that flag says yes; the directory
 * password comes from its own section, with a default when empty.
 */
#include "signin/Settings.h"

#include "signin/ProfileFile.h"
#include "text/Gbk.h"
#include "text/RunDirectory.h"

namespace
{
    // Each entry lives in a section of the same name as its key.
    Text rememberName()
    {
        return Gbk::encode(QStringLiteral("是否保存"));
    }

    Text accountName()
    {
        return Gbk::encode(QStringLiteral("账号"));
    }

    Text yes()
    {
        return Gbk::encode(QStringLiteral("是"));
    }

    Text no()
    {
        return Gbk::encode(QStringLiteral("否"));
    }
} // namespace

QString Settings::fileName()
{
    return QStringLiteral("M配置.ini");
}

QString Settings::path()
{
    return RunDirectory::file(fileName());
}

Settings::RememberedAccount Settings::readRememberedAccount(const QString& iniPath)
{
    RememberedAccount remembered;
    // Anything but the yes word, a missing key included, reads as not remembered.
    remembered.remember = ProfileFile::readKey(iniPath, rememberName(), rememberName()) == yes();
    if (remembered.remember)
        remembered.account = ProfileFile::readKey(iniPath, accountName(), accountName());
    return remembered;
}

bool Settings::writeRememberedAccount(const QString& iniPath, bool remember, const Text& account, QString* errorString)
{
    if (!ProfileFile::writeKey(iniPath, rememberName(), rememberName(), remember ? yes() : no(), errorString))
        return false;
    // Turning remembering off leaves a stored account in the file; it is just no longer read.
    return !remember || ProfileFile::writeKey(iniPath, accountName(), accountName(), account, errorString);
}

Text Settings::directoryPassword(const QString& iniPath)
{
    const Text value
        = ProfileFile::readKey(iniPath, Gbk::encode(QStringLiteral("存储")), Gbk::encode(QStringLiteral("目录口令")));
    return value.isEmpty() ? defaultDirectoryPassword() : value;
}

Text Settings::defaultDirectoryPassword()
{
    return "pelvoru8164";
}
