#pragma once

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
    // The store file's header parser and whole decoder with two passwords, and the body decoder.
    bool storeFile(QByteArrayView input, QString* failure);
    // The settings file reader and writer for the names the program uses.
    bool profileFile(QByteArrayView input, QString* failure);
    // The CSV decoder and parser: the records written back quoted parse to the same records; the title
    // mapping stays inside the title row.
    bool csvParse(QByteArrayView input, QString* failure);

    // The password the store target tries; the seed store with a password is sealed with it.
    inline constexpr char storePassword[] = "fuzz password";

    // The body of LLVMFuzzerTestOneInput: a broken rule aborts, so libFuzzer keeps the input.
    int run(Check check, const std::uint8_t* data, std::size_t size);
} // namespace FuzzChecks
