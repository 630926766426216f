// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "accounts/AccountVerifier.h"
#include "core/RunDirectory.h"
#include "core/Settings.h"
#include "gui/AppState.h"
#include "gui/Services.h"
#include "store/AccountDirectory.h"
#include "store/StoreFile.h"
#include "store/StoreFormat.h"

#include <QList>
#include <QTemporaryDir>
#include <QUrl>

#include <sodium.h>

// Records every box, dialog and address the program asks for, and answers from queues.
struct FakeServices {
    QList<NoticeRequest> notices;
    QList<int> answers; // next box results; 1 when empty
    QStringList exportChoices; // next save-dialog results; "" = cancelled
    QStringList importChoices; // next open-dialog results
    QList<QUrl> openedUrls;
    QStringList dialogDirectories;
    std::function<void(const NoticeRequest&)> onNotice; // runs while the box would be open

    void install(Services& services)
    {
        services.frameMs = 0;
        services.tickMs = 1;
        services.showNoticeBox = [this](const NoticeRequest& request) {
            notices.append(request);
            if (onNotice) {
                onNotice(request);
            }
            return answers.isEmpty() ? 1 : answers.takeFirst();
        };
        services.chooseExportFile = [this](QWidget*, const QString& dir) {
            dialogDirectories.append(dir);
            return exportChoices.isEmpty() ? QString() : exportChoices.takeFirst();
        };
        services.chooseImportFile = [this](QWidget*, const QString& dir) {
            dialogDirectories.append(dir);
            return importChoices.isEmpty() ? QString() : importChoices.takeFirst();
        };
        services.openUrl = [this](const QUrl& url) {
            openedUrls.append(url);
            return true;
        };
    }

    QStringList bodies() const
    {
        QStringList list;
        for (const NoticeRequest& n : notices) {
            list.append(n.body);
        }
        return list;
    }
};

// Writes the account directory of the run directory with these accounts and passwords, in order; a name may
// come twice, as a directory written by hand may hold it (registration never adds a second).
inline bool writeAccounts(const QList<QPair<Text, QByteArray>>& accounts)
{
    StoreFormat::BodyWriter writer(
        { { "\xd5\xcb\xbb\xa7", 10, 20 }, { "\xc3\xdc\xc2\xeb", 10, 128 } }, quint32(accounts.size()), 200);
    for (const auto& [account, password] : accounts) {
        const QByteArray verifier = AccountVerifier::makeVerifier(password);
        const QByteArrayView values[] = { account, verifier };
        writer.appendRecord(values);
    }
    StoreFile directory(AccountDirectory::pathIn(RunDirectory::path()), Text(),
        SecureBytes::fromByteArray(Settings::directoryPassword(Settings::path())), StoreFormat::kKeyedHash);
    return directory.save(writer, true) == StoreError::None;
}

// A fresh run directory, fresh services and the cheapest key derivation, for one test function.
struct TestEnvironment {
    QTemporaryDir dir;
    FakeServices fakes;

    TestEnvironment()
    {
        RunDirectory::set(dir.path());
        StoreFormat::setKdfCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        AccountVerifier::setVerifierCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        fakes.install(appState().services);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
};
