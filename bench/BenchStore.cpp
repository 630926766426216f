// SPDX-License-Identifier: GPL-3.0-or-later

// The store's goals on 100,000 records of eight fields, each against a baseline measured in the same run:
// - save and load after sign-in (no key derivation) within 2x one encryption (decryption) of the same
//   bytes plus one write and fsync (read) of them;
// - sign-in (account directory, verifier, personal store key) at least 85 % in its two key derivations;
// - one key derivation at the heaviest costs a file may ask for within 4x one at production cost;
// - peak memory of a save or a load within 4x the rows' text bytes, each measured in a child process.
// Prints one tab-separated line per figure: figure, value, baseline, ratio, goal, verdict.
#include "accounts/AccountOperations.h"
#include "accounts/AccountVerifier.h"
#include "core/AtomicFile.h"
#include "core/RunDirectory.h"
#include "store/AccountDirectory.h"
#include "store/PersonalStore.h"
#include "store/StoreFormat.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    constexpr int kRecords = 100000;
    constexpr int kRepetitions = 5;
    const QByteArray kPassword("bench login secret");

    std::vector<PersonalStore::Values> g_rows;
    std::vector<QByteArray> g_texts;
    qint64 g_textBytes = 0;

    void makeRows()
    {
        QRandomGenerator random(8164);
        g_texts.reserve(std::size_t(kRecords) * 8);
        for (int r = 0; r < kRecords; ++r) {
            for (int f = 0; f < 8; ++f) {
                g_texts.push_back(QByteArray(random.bounded(4, 24), char('a' + f)));
                g_textBytes += g_texts.back().size();
            }
        }
        g_rows.resize(kRecords);
        for (int r = 0; r < kRecords; ++r) {
            for (int f = 0; f < 8; ++f) {
                g_rows[std::size_t(r)][std::size_t(f)] = g_texts[std::size_t(r) * 8 + std::size_t(f)];
            }
        }
    }

    double timed(const std::function<void()>& action)
    {
        QElapsedTimer timer;
        timer.start();
        action();
        return double(timer.nsecsElapsed()) / 1e6;
    }

    double medianOf(std::vector<double> samples)
    {
        std::sort(samples.begin(), samples.end());
        return samples[samples.size() / 2];
    }

    // A figure and its baseline, run by turns so that a busy machine slows both alike: their medians.
    std::pair<double, double> paired(const std::function<void()>& action, const std::function<void()>& baseline)
    {
        std::vector<double> a;
        std::vector<double> b;
        for (int i = 0; i < kRepetitions; ++i) {
            a.push_back(timed(action));
            b.push_back(timed(baseline));
        }
        return { medianOf(a), medianOf(b) };
    }

    void die(const char* what)
    {
        std::fprintf(stderr, "bench_store: %s\n", what);
        std::exit(1);
    }

    void print(
        const char* figure, double value, const char* baseline, double base, double ratio, const char* goal, bool pass)
    {
        std::printf(
            "%s\t%.1f\t%s\t%.1f\t%.2f\t%s\t%s\n", figure, value, baseline, base, ratio, goal, pass ? "pass" : "FAIL");
    }

    const auto valuesOf = [](int i, PersonalStore::Values& values) { values = g_rows[std::size_t(i)]; };
    const auto noBegin = [](int) {};

    // The peak resident memory an action adds, in a child of its own: kilobytes.
    qint64 peakGrowthKb(const std::function<void()>& action)
    {
        const auto hwm = [] {
            QFile status(QStringLiteral("/proc/self/status"));
            if (!status.open(QIODevice::ReadOnly)) {
                return qint64(-1);
            }
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("VmHWM:")) {
                    return line.mid(6).trimmed().split(' ').first().toLongLong();
                }
            }
            return qint64(-1);
        };
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) {
            die("pipe");
        }
        const pid_t child = ::fork();
        if (child == 0) {
            // Freed heap goes back to the system, so that what the action uses shows as new pages; the
            // high-water mark then starts again at what is resident now.
            ::malloc_trim(0);
            QFile clear(QStringLiteral("/proc/self/clear_refs"));
            if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) {
                die("clear_refs");
            }
            clear.close();
            const qint64 before = hwm();
            action();
            const qint64 growth = hwm() - before;
            ::write(pipeFds[1], &growth, sizeof growth);
            ::_exit(0);
        }
        qint64 growth = -1;
        ::read(pipeFds[0], &growth, sizeof growth);
        ::waitpid(child, nullptr, 0);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return growth;
    }
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (sodium_init() < 0) {
        die("libsodium");
    }
    makeRows();
    QTemporaryDir dir;
    PersonalStore session;
    if (session.open(dir.path(), "bench", SecureBytes::fromByteArray(kPassword)) != StoreError::None
        || session.save(kRecords, g_textBytes, valuesOf, true) != StoreError::None) {
        die("setup");
    }
    QFile stored(PersonalStore::pathFor(dir.path(), "bench"));
    if (!stored.open(QIODevice::ReadOnly)) {
        die("setup read");
    }
    const qsizetype sealedBytes = stored.size() - StoreFormat::kMaxHeaderSize;
    stored.close();

    // Baselines: one AEAD pass over the same bytes, and one write and fsync (read) of the file.
    QByteArray plain(sealedBytes - StoreFormat::kTagSize, 'p');
    QByteArray sealed(sealedBytes, Qt::Uninitialized);
    unsigned char key[crypto_aead_xchacha20poly1305_ietf_KEYBYTES];
    unsigned char nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES];
    randombytes_buf(key, sizeof key);
    randombytes_buf(nonce, sizeof nonce);
    const auto u8 = [](QByteArray& a) { return reinterpret_cast<unsigned char*>(a.data()); };
    const QString copy = dir.filePath(QStringLiteral("copy.bin"));
    const auto encryptWriteAction = [&] {
        crypto_aead_xchacha20poly1305_ietf_encrypt(
            u8(sealed), nullptr, u8(plain), plain.size(), nullptr, 0, nullptr, nonce, key);
        AtomicFile out(copy);
        if (!out.open() || !out.write(sealed) || !out.commit()) {
            die("baseline write");
        }
    };
    const auto decryptReadAction = [&] {
        QFile in(copy);
        if (!in.open(QIODevice::ReadOnly)) {
            die("baseline read");
        }
        QByteArray bytes = in.readAll();
        crypto_aead_xchacha20poly1305_ietf_decrypt(
            u8(plain), nullptr, nullptr, u8(bytes), bytes.size(), nullptr, 0, nonce, key);
    };
    const auto [save, encryptWrite] = paired(
        [&] {
            if (session.save(kRecords, g_textBytes, valuesOf, true) != StoreError::None) {
                die("save");
            }
        },
        encryptWriteAction);
    qint64 visited = 0;
    const auto visit = [&visited](const PersonalStore::Values& values) { visited += values[0].size(); };
    const auto [load, decryptRead] = paired(
        [&] {
            if (session.load(noBegin, visit) != StoreError::None) {
                die("load");
            }
        },
        decryptReadAction);
    std::printf("figure\tms or KiB\tbaseline\tbaseline value\tratio\tgoal\tverdict\n");
    std::printf("rows' text bytes\t%lld\t-\t-\t-\t-\t-\n", static_cast<long long>(g_textBytes));
    print("save after sign-in, 100,000 rows (ms)", save, "encrypt + write + fsync", encryptWrite, save / encryptWrite,
        "<= 2", save <= 2 * encryptWrite);
    print("load after sign-in, 100,000 rows (ms)", load, "read + decrypt", decryptRead, load / decryptRead, "<= 2",
        load <= 2 * decryptRead);

    const double textKb = double(g_textBytes) / 1024;
    const double saveKb = double(peakGrowthKb([&] { session.save(kRecords, g_textBytes, valuesOf, true); }));
    const double loadKb = double(peakGrowthKb([&] { session.load(noBegin, visit); }));
    print("peak memory of a save (KiB)", saveKb, "rows' text", textKb, saveKb / textKb, "<= 4", saveKb <= 4 * textKb);
    print("peak memory of a load (KiB)", loadKb, "rows' text", textKb, loadKb / textKb, "<= 4", loadKb <= 4 * textKb);

    // Sign-in at production cost: the account directory read (a keyed hash, no derivation), the verifier
    // checked, the store key derived.
    StoreFormat::setKdfCost(crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    QTemporaryDir runDir;
    RunDirectory::set(runDir.path());
    AccountDirectory directory(runDir.path(), "pelvoru8164");
    bool taken = false;
    const QByteArray verifier = AccountVerifier::makeVerifier(kPassword);
    if (!directory.ensure() || directory.add({ "bench", verifier }, &taken) != StoreError::None
        || AccountOperations::openSession("bench", SecureBytes::fromByteArray(kPassword)).opened != StoreError::None) {
        die("account directory");
    }
    QFile personalFile(PersonalStore::pathFor(runDir.path(), "bench"));
    if (!personalFile.open(QIODevice::ReadOnly)) {
        die("personal store");
    }
    const QByteArray personal = personalFile.readAll();
    const auto [signIn, derivations] = paired(
        [&] {
            Session signedIn;
            if (!AccountOperations::signIn("bench", kPassword, &signedIn).succeeded()
                || signedIn.opened != StoreError::None) {
                die("sign-in");
            }
        },
        [&] {
            StoreFormat::Key key;
            if (!AccountVerifier::verify(verifier, kPassword)
                || StoreFormat::keyOf(personal, kPassword, key) != StoreError::None) {
                die("derivations");
            }
        });
    print("sign-in (ms)", signIn, "its two key derivations", derivations, derivations / signIn, ">= 0.85",
        derivations >= 0.85 * signIn);

    // One derivation at the heaviest costs a file may ask for, against one at production cost.
    const auto derive = [](quint64 ops, std::size_t mem) {
        unsigned char key[32];
        if (!StoreFormat::withinCaps(ops, mem)
            || crypto_pwhash(key, sizeof key, "pw", 2, key, ops, mem, crypto_pwhash_ALG_ARGON2ID13) != 0) {
            die("capped derivation");
        }
    };
    double production = 0;
    double capped = 0;
    const std::size_t mib = std::size_t(1) << 20;
    for (const auto& [ops, mem] : { std::pair { quint64(3), 128 * mib }, std::pair { quint64(6), 64 * mib },
             std::pair { quint64(12), 32 * mib } }) {
        const auto [heavy, base] = paired([&, ops = ops, mem = mem] { derive(ops, mem); },
            [&] { derive(crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE); });
        if (heavy / base > capped / std::max(production, 1e-9)) {
            capped = heavy;
            production = base;
        }
    }
    print("one derivation at the caps (ms)", capped, "one at production cost", production, capped / production, "<= 4",
        capped <= 4 * production);
    return 0;
}
