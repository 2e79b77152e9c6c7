#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace ostrel {

// A P-256 (prime256v1) private key for ES256 signatures. The crypto library stays behind the
// implementation; only PEM texts and raw bytes cross this header.
class P256SigningKey {
public:
    // Reads a P-256 private key from PEM (PKCS #8 "PRIVATE KEY" or SEC 1 "EC PRIVATE KEY").
    // Never asks for a password: an encrypted key, another curve or key type, a public key or text
    // that is no key at all throws JWTError(badPrivateKey).
    static P256SigningKey fromPEM(std::string_view pem);

    // A fresh random key.
    static P256SigningKey generate();

    P256SigningKey(P256SigningKey&&) noexcept;
    P256SigningKey& operator=(P256SigningKey&&) noexcept;
    ~P256SigningKey();

    // ECDSA over the SHA-256 digest of `message`, as the raw 64 bytes r‖s (each 32-byte big-endian).
    std::string sign(std::string_view message) const;

    std::string privateKeyPEM() const; // PKCS #8, unencrypted
    std::string publicKeyPEM() const;  // SubjectPublicKeyInfo

private:
    struct Impl;
    explicit P256SigningKey(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace ostrel
