#include "accounts/AccountOperations.h"

#include "accounts/AccountDirectory.h"
#include "accounts/RegistrationRules.h"
#include "core/RunDirectory.h"
#include "core/Settings.h"
#include "store/FieldDescription.h"
#include "store/RecordStore.h"
#include "store/StoreFiles.h"

#include <QVector>

namespace AccountOperations
{
    QString Outcome::heading() const
    {
        return kind == Kind::Failed ? QStringLiteral("告警 :") : QStringLiteral("提示 :");
    }

    bool prepareAccountDirectory()
    {
        QVector<FieldDescription> fields;
        return StoreFiles::ensureAccountDirectory(
            RecordStore::shared(), RunDirectory::path(), fields, Settings::directoryPassword(Settings::path()));
    }

    Outcome signIn(const Text& account, const QByteArray& password)
    {
        switch (AccountDirectory::signIn(RecordStore::shared(), RunDirectory::path(),
            Settings::directoryPassword(Settings::path()), account, password)) {
        case AccountDirectory::SignInResult::Match:
            return { Outcome::Kind::Done, QStringLiteral("登录成功") };
        case AccountDirectory::SignInResult::Unreadable:
            return { Outcome::Kind::Failed, QStringLiteral("账户目录无法打开，可能已损坏或正被使用") };
        case AccountDirectory::SignInResult::NoMatch:
            break;
        }
        return { Outcome::Kind::Failed, QStringLiteral("密码或账户错误") };
    }

    Outcome registerAccount(const Text& account, const Text& password, const Text& confirmation)
    {
        const QString problem = RegistrationRules::registrationProblem(account, password, confirmation);
        if (!problem.isEmpty()) {
            return { Outcome::Kind::Refused, problem };
        }
        RecordStore& store = RecordStore::shared();
        const QString runDir = RunDirectory::path();
        const QByteArray directoryPassword = Settings::directoryPassword(Settings::path());
        const Outcome unwritable { Outcome::Kind::Failed, QStringLiteral("注册失败：无法写入账户目录") };
        bool opened = false;
        if (AccountDirectory::isAccountRegistered(store, runDir, directoryPassword, account, &opened)) {
            return { Outcome::Kind::Refused, QStringLiteral("该账号已经被注册") };
        }
        if (!opened || !StoreFiles::openAccountDirectory(store, runDir, directoryPassword)) {
            return unwritable;
        }
        const bool added = AccountDirectory::addAccount(store, account, password);
        store.closeStore();
        return added ? Outcome { Outcome::Kind::Done, QStringLiteral("注册成功") } : unwritable;
    }
} // namespace AccountOperations
