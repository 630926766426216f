#pragma once

#include <cstddef>

// XChaCha20-Poly1305 of a store body, in place: the same bytes as libsodium's combined
// crypto_aead_xchacha20poly1305_ietf calls, but with the keystream of a large body on two cores,
// the seal checkable without decrypting, and any part decryptable on its own.
// Keys are crypto_aead_xchacha20poly1305_ietf_KEYBYTES long, nonces NPUBBYTES.
namespace BodySeal
{
    constexpr std::size_t kTagSize = 16;

    // Encrypts `length` bytes and writes the tag right after them.
    void seal(unsigned char* body, std::size_t length, const unsigned char* ad, std::size_t adLength,
        const unsigned char* nonce, const unsigned char* key);
    // Whether `sealedLength` bytes (body and tag) carry a valid seal; nothing is decrypted.
    bool verify(const unsigned char* sealed, std::size_t sealedLength, const unsigned char* ad, std::size_t adLength,
        const unsigned char* nonce, const unsigned char* key);
    // Checks the seal, then decrypts the body in place. A refused body is left as it was.
    bool open(unsigned char* sealed, std::size_t sealedLength, const unsigned char* ad, std::size_t adLength,
        const unsigned char* nonce, const unsigned char* key);
    // Seals a body part after part, in place: the same bytes as seal() on the whole body. Each part is
    // encrypted, on any thread, then authenticated, in order; the two may overlap for different parts.
    // Every part but the last is a multiple of 64 bytes long, the keystream's block.
    class PartSealer
    {
    public:
        PartSealer(const unsigned char* ad, std::size_t adLength, const unsigned char* nonce, const unsigned char* key);
        ~PartSealer();
        PartSealer(const PartSealer&) = delete;
        PartSealer& operator=(const PartSealer&) = delete;
        // The part `offset` bytes into the body.
        void encrypt(unsigned char* part, std::size_t offset, std::size_t length) const;
        // The same from the clear bytes `clear` into `part`.
        void encrypt(unsigned char* part, const unsigned char* clear, std::size_t offset, std::size_t length) const;
        void authenticate(const unsigned char* part, std::size_t length);
        // Writes the tag of all parts authenticated.
        void finish(unsigned char* tag);

    private:
        struct State;
        State* m_state;
    };

    // Decrypts a body whose seal has been checked, in place, part after part on another core, so that
    // its first bytes can be read while the rest is being decrypted.
    class PartOpener
    {
    public:
        PartOpener(unsigned char* body, std::size_t length, const unsigned char* nonce, const unsigned char* key);
        ~PartOpener(); // stops, and waits for the other core
        PartOpener(const PartOpener&) = delete;
        PartOpener& operator=(const PartOpener&) = delete;
        // Waits until at least the first `end` bytes (at most the body's) are clear; returns how many are.
        std::size_t waitFor(std::size_t end);

    private:
        struct State;
        State* m_state;
    };

    // Decrypts (or encrypts) `length` bytes of a body that start `offset` bytes into it, in place.
    // The offset is a multiple of 64, the keystream's block.
    void apply(unsigned char* part, std::size_t offset, std::size_t length, const unsigned char* nonce,
        const unsigned char* key);
} // namespace BodySeal
