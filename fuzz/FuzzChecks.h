// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/StoreError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>

// What each fuzz target does with one input, shared with the test that replays saved inputs.
// A check returns false and describes the rule the code broke; crashes and undefined behaviour are
// left to the sanitizers of the fuzz build.
namespace FuzzChecks
{
    using Check = bool (*)(QByteArrayView input, QString* failure);

    // ExchangeFormat::splitViews and split against a plain byte-by-byte scan, build back, the round-trip
    // check on every item, and the input behind each byte order mark.
    bool exchangeSplit(QByteArrayView input, QString* failure);
    // The store file's header parser and whole opening with two passwords, and the body reader.
    bool storeFile(QByteArrayView input, QString* failure);
    // The settings file reader and writer for the names the program uses.
    bool profileFile(QByteArrayView input, QString* failure);
    // The CSV decoder and parser: the records written back quoted parse to the same records; the title
    // mapping stays inside the title row.
    bool csvParse(QByteArrayView input, QString* failure);

    // The password and owner the store target tries; the seed stores are sealed with them, with bodies of
    // two fields.
    inline constexpr char storePassword[] = "fuzz password";
    inline constexpr char storeOwner[] = "fuzz";
    constexpr int storeFields = 2;
    // Opens a store file's bytes as the stores do: key, owner, seal, then the body; `records` counts them.
    StoreError openStore(const QByteArray& bytes, QByteArrayView password, int* records = nullptr);

    // The body of LLVMFuzzerTestOneInput: a broken rule aborts, so libFuzzer keeps the input.
    int run(Check check, const std::uint8_t* data, std::size_t size);
} // namespace FuzzChecks
