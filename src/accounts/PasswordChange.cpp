#include "accounts/PasswordChange.h"

#include "accounts/RegistrationRules.h"

namespace PasswordChange
{
    Outcome change(const QString& runDir, const Text& account, const Text& oldPassword, const Text& newPassword,
        const Text& confirmation)
    {
        Q_UNUSED(runDir);
        const QString problem = RegistrationRules::newPasswordProblem(newPassword, confirmation);
        if (!problem.isEmpty()) {
            return { Outcome::Kind::Refused, problem };
        }
        const Outcome old = AccountOperations::signIn(account, oldPassword);
        if (!old.succeeded()) {
            return { Outcome::Kind::Failed,
                old.message == QStringLiteral("密码或账户错误") ? QStringLiteral("旧密码错误") : old.message };
        }
        return { Outcome::Kind::Failed, QStringLiteral("修改密码失败，密码没有改动") };
    }
} // namespace PasswordChange
