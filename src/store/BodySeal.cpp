/*
 * Encrypts and authenticates store bodies in place with XChaCha20 and a Poly1305 tag laid out as
 * libsodium's IETF AEAD lays it out: the tag covers the associated data, the ciphertext, zero
 * padding and both lengths, so verify() can check it before open() decrypts anything. The
 * keystream helpers start any 64-byte-aligned slice at its own block counter. That lets
 * keystreamBody split a large body over two threads, PartSealer encrypt parts on any thread while
 * feeding the authenticator in order, and PartOpener decrypt a checked body part by part on a
 * worker while waitFor() lets the reader follow behind. Both part classes keep nonce and key in
 * sodium_malloc memory.
 */
#include "store/BodySeal.h"

#include "threads/Beside.h"

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <new>

namespace
{
    // ChaCha20's block size. Every offset passed to keystream() must be a multiple of it, or the
    // counter derived from it starts in the wrong block.
    constexpr std::size_t kBlock = 64;
    // Below this a second thread costs more than it saves.
    constexpr std::size_t kSplitFrom = std::size_t(1) << 20;
    // Parts an opener decrypts at a time: small enough for the reader to start soon, large enough for
    // few wake-ups.
    constexpr std::size_t kOpenPart = std::size_t(256) << 10;

    static_assert(crypto_aead_xchacha20poly1305_ietf_ABYTES == BodySeal::kTagSize);
    static_assert(crypto_onetimeauth_poly1305_BYTES == BodySeal::kTagSize);

    // The keystream's first block keys the authenticator; the body is encrypted from the second on.
    void keystream(unsigned char* out, const unsigned char* in, std::size_t offset, std::size_t length,
        const unsigned char* nonce, const unsigned char* key)
    {
        // Counter 1 + offset / 64 skips block 0, which keys the tag; offset 128 starts at block 3.
        // The in and out buffers may be the same.
        crypto_stream_xchacha20_xor_ic(out, in, length, nonce, 1 + offset / kBlock, key);
    }

    void keystream(unsigned char* part, std::size_t offset, std::size_t length, const unsigned char* nonce,
        const unsigned char* key)
    {
        keystream(part, part, offset, length, nonce, key);
    }

    // The two halves of a large body on two cores.
    void keystreamBody(unsigned char* body, std::size_t length, const unsigned char* nonce, const unsigned char* key)
    {
        // Below 1 MiB the whole body runs on this thread.
        if (length < kSplitFrom) {
            keystream(body, 0, length, nonce, key);
            return;
        }
        // Rounded down to a block multiple so the second thread starts on a block boundary: length
        // 3,000,000 gives half 1,499,968 and a second part of 1,500,032 bytes.
        const std::size_t half = length / 2 / kBlock * kBlock;
        auto second = beside([=] { keystream(body + half, half, length - half, nonce, key); });
        keystream(body, 0, half, nonce, key);
        // get() waits for the second half and rethrows anything it threw; when beside fell back to
        // deferred, the second half runs here.
        second.get();
    }

    void pad(crypto_onetimeauth_poly1305_state& state, std::size_t length)
    {
        static const unsigned char zeros[16] = {};
        // Zero bytes up to the next 16-byte boundary: 20 bytes take 12, 32 bytes take none.
        crypto_onetimeauth_poly1305_update(&state, zeros, (16 - length % 16) % 16);
    }

    // Poly1305 over the associated data and the ciphertext, each padded to 16 bytes, then both lengths.
    // The authenticator is keyed with the keystream's first block.
    void startTag(crypto_onetimeauth_poly1305_state& state, const unsigned char* ad, std::size_t adLength,
        const unsigned char* nonce, const unsigned char* key)
    {
        unsigned char block0[kBlock];
        // Block 0 of the keystream; poly1305 init reads its first 32 bytes as the one-time key,
        // and the copy is wiped right after.
        crypto_stream_xchacha20(block0, sizeof block0, nonce, key);
        crypto_onetimeauth_poly1305_init(&state, block0);
        sodium_memzero(block0, sizeof block0);
        crypto_onetimeauth_poly1305_update(&state, ad, adLength);
        pad(state, adLength);
    }

    void finishTag(
        crypto_onetimeauth_poly1305_state& state, std::size_t adLength, std::size_t length, unsigned char* out)
    {
        pad(state, length);
        unsigned char lengths[16];
        for (int i = 0; i < 8; ++i) {
            // Each length as 8 little-endian bytes, the associated data's first.
            lengths[i] = static_cast<unsigned char>(static_cast<unsigned long long>(adLength) >> (8 * i));
            lengths[8 + i] = static_cast<unsigned char>(static_cast<unsigned long long>(length) >> (8 * i));
        }
        crypto_onetimeauth_poly1305_update(&state, lengths, sizeof lengths);
        crypto_onetimeauth_poly1305_final(&state, out);
        // The authenticator state is wiped once the tag is out, so a new tag needs startTag again.
        sodium_memzero(&state, sizeof state);
    }

    void tag(const unsigned char* cipher, std::size_t length, const unsigned char* ad, std::size_t adLength,
        const unsigned char* nonce, const unsigned char* key, unsigned char* out)
    {
        crypto_onetimeauth_poly1305_state state;
        startTag(state, ad, adLength, nonce, key);
        crypto_onetimeauth_poly1305_update(&state, cipher, length);
        finishTag(state, adLength, length, out);
    }
} // namespace

void BodySeal::seal(unsigned char* body, std::size_t length, const unsigned char* ad, std::size_t adLength,
    const unsigned char* nonce, const unsigned char* key)
{
    keystreamBody(body, length, nonce, key);
    // The tag is computed over the ciphertext, so it follows encryption; body needs kTagSize spare
    // bytes after length.
    tag(body, length, ad, adLength, nonce, key, body + length);
}

bool BodySeal::verify(const unsigned char* sealed, std::size_t sealedLength, const unsigned char* ad,
    std::size_t adLength, const unsigned char* nonce, const unsigned char* key)
{
    // Fewer bytes than a tag cannot be sealed; exactly kTagSize is an empty body.
    if (sealedLength < kTagSize) {
        return false;
    }
    const std::size_t length = sealedLength - kTagSize;
    unsigned char computed[kTagSize];
    tag(sealed, length, ad, adLength, nonce, key, computed);
    // crypto_verify_16 compares in constant time, so the time taken does not depend on where the
    // tags differ.
    const bool valid = crypto_verify_16(computed, sealed + length) == 0;
    sodium_memzero(computed, sizeof computed);
    return valid;
}

bool BodySeal::open(unsigned char* sealed, std::size_t sealedLength, const unsigned char* ad, std::size_t adLength,
    const unsigned char* nonce, const unsigned char* key)
{
    if (!verify(sealed, sealedLength, ad, adLength, nonce, key)) {
        return false;
    }
    // Reached only once the tag matched, so a refused body is never touched.
    keystreamBody(sealed, sealedLength - kTagSize, nonce, key);
    return true;
}

void BodySeal::apply(
    unsigned char* part, std::size_t offset, std::size_t length, const unsigned char* nonce, const unsigned char* key)
{
    keystream(part, offset, length, nonce, key);
}

struct BodySeal::PartSealer::State {
    crypto_onetimeauth_poly1305_state tag;
    unsigned char nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES];
    unsigned char key[crypto_aead_xchacha20poly1305_ietf_KEYBYTES];
    std::size_t adLength = 0;
    // Bytes authenticated so far; finish() writes it as the ciphertext length.
    std::size_t sealed = 0;
};

BodySeal::PartSealer::PartSealer(
    const unsigned char* ad, std::size_t adLength, const unsigned char* nonce, const unsigned char* key)
    : m_state(static_cast<State*>(sodium_malloc(sizeof(State)))) // holds the key: guarded and wiped
{
    // sodium_malloc returns null instead of throwing, so the failure is turned into bad_alloc
    // here.
    if (!m_state) {
        throw std::bad_alloc();
    }
    std::memcpy(m_state->nonce, nonce, sizeof m_state->nonce);
    std::memcpy(m_state->key, key, sizeof m_state->key);
    m_state->adLength = adLength;
    m_state->sealed = 0;
    // The associated data is absorbed now, so authenticate() only takes ciphertext, in body order,
    // since Poly1305 is fed sequentially.
    startTag(m_state->tag, ad, adLength, nonce, key);
}

BodySeal::PartSealer::~PartSealer()
{
    sodium_free(m_state);
}

void BodySeal::PartSealer::encrypt(unsigned char* part, std::size_t offset, std::size_t length) const
{
    keystream(part, offset, length, m_state->nonce, m_state->key);
}

void BodySeal::PartSealer::encrypt(
    unsigned char* part, const unsigned char* clear, std::size_t offset, std::size_t length) const
{
    keystream(part, clear, offset, length, m_state->nonce, m_state->key);
}

void BodySeal::PartSealer::authenticate(const unsigned char* part, std::size_t length)
{
    // Takes encrypted bytes; encrypt() on the same part must have run first.
    crypto_onetimeauth_poly1305_update(&m_state->tag, part, length);
    m_state->sealed += length;
}

void BodySeal::PartSealer::finish(unsigned char* tag)
{
    finishTag(m_state->tag, m_state->adLength, m_state->sealed, tag);
}

struct BodySeal::PartOpener::State {
    unsigned char* body = nullptr;
    std::size_t length = 0;
    unsigned char nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES];
    unsigned char key[crypto_aead_xchacha20poly1305_ietf_KEYBYTES];
    // Bytes decrypted from the start of the body; it only grows, one part at a time.
    std::atomic<std::size_t> clear { 0 };
    // Checked by the worker before each part, so stopping waits for at most the part in progress.
    std::atomic<bool> stop { false };
    std::mutex mutex;
    std::condition_variable decrypted;
    std::future<void> work;
};

BodySeal::PartOpener::PartOpener(
    unsigned char* body, std::size_t length, const unsigned char* nonce, const unsigned char* key)
    : m_state(nullptr)
{
    void* const memory = sodium_malloc(sizeof(State)); // holds the key: guarded and wiped
    if (!memory) {
        throw std::bad_alloc();
    }
    // State holds a mutex, a condition variable and a future, so it is built in place in the
    // guarded memory and destroyed explicitly before sodium_free.
    m_state = new (memory) State;
    m_state->body = body;
    m_state->length = length;
    std::memcpy(m_state->nonce, nonce, sizeof m_state->nonce);
    std::memcpy(m_state->key, key, sizeof m_state->key);
    State* const state = m_state;
    state->work = beside([state] {
        for (std::size_t offset = 0; offset < state->length && !state->stop.load(std::memory_order_relaxed);
             offset += kOpenPart) {
            // The last part may be shorter; kOpenPart is a multiple of 64, so every offset stays
            // block-aligned.
            const std::size_t n = std::min(kOpenPart, state->length - offset);
            keystream(state->body + offset, offset, n, state->nonce, state->key);
            {
                // Stored under the mutex so a reader between testing its predicate and sleeping
                // cannot miss the notify.
                const std::lock_guard<std::mutex> lock(state->mutex);
                state->clear.store(offset + n, std::memory_order_release);
            }
            state->decrypted.notify_all();
        }
    });
}

BodySeal::PartOpener::~PartOpener()
{
    // Set before waiting so a running worker ends after its current part, leaving the body partly
    // decrypted.
    m_state->stop.store(true, std::memory_order_relaxed);
    if (m_state->work.valid()) {
        m_state->work.wait();
    }
    m_state->~State();
    sodium_free(m_state);
}

std::size_t BodySeal::PartOpener::waitFor(std::size_t end)
{
    // Clamped so a request past the body ends once everything is clear.
    end = std::min(end, m_state->length);
    // This acquire load pairs with the worker's release store, so bytes below clear are visible.
    // waitFor(300000) after the first part (clear 262144) sleeps until clear reaches 524288 and
    // returns that.
    std::size_t clear = m_state->clear.load(std::memory_order_acquire);
    if (clear < end) {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        m_state->decrypted.wait(lock, [&] { return (clear = m_state->clear.load(std::memory_order_acquire)) >= end; });
    }
    return clear;
}
