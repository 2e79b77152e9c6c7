#include "OstrelKit/secrets/P256SigningKey.h"

#include "OstrelKit/base/Error.h"
#include "OstrelKit/secrets/JWTError.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <climits>
#include <cstring>
#include <vector>

namespace ostrel {

namespace {

struct PKeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct SigDeleter {
    void operator()(ECDSA_SIG* sig) const { ECDSA_SIG_free(sig); }
};
struct PKeyCtxDeleter {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};

using PKeyPtr = std::unique_ptr<EVP_PKEY, PKeyDeleter>;
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

// Without a callback the library would prompt on the terminal for an encrypted key's password.
// A negative length makes the read fail instead.
int refusePassword(char*, int, int, void*)
{
    return -1;
}

bool isP256PrivateKey(EVP_PKEY* key)
{
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_EC)
        return false;
    char group[64] = {};
    size_t length = 0;
    if (EVP_PKEY_get_group_name(key, group, sizeof group, &length) != 1)
        return false; // explicit curve parameters have no name
    if (std::strcmp(group, "prime256v1") != 0)
        return false;
    // The reader takes any 32-byte secret, 0 and values at or past the group order included, and
    // keeps whatever public point the encoding carries, another key's too; the signer then makes
    // signatures that the reported public key does not verify. The full check wants a secret in
    // 1 … n−1, a valid public point, and that point to be the secret's own.
    std::unique_ptr<EVP_PKEY_CTX, PKeyCtxDeleter> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    return ctx && EVP_PKEY_check(ctx.get()) == 1;
}

[[noreturn]] void failCrypto(const char* message)
{
    ERR_clear_error();
    throw Error(message);
}

std::string drain(BIO* bio)
{
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    if (length <= 0 || data == nullptr)
        failCrypto("The key could not be written.");
    return std::string(data, static_cast<size_t>(length));
}

} // namespace

struct P256SigningKey::Impl {
    PKeyPtr key;
};

P256SigningKey::P256SigningKey(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
P256SigningKey::P256SigningKey(P256SigningKey&&) noexcept = default;
P256SigningKey& P256SigningKey::operator=(P256SigningKey&&) noexcept = default;
P256SigningKey::~P256SigningKey() = default;

P256SigningKey P256SigningKey::fromPEM(std::string_view pem)
{
    if (pem.empty() || pem.size() > static_cast<size_t>(INT_MAX))
        throw JWTError(JWTError::Kind::badPrivateKey);
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio)
        failCrypto("The key could not be read.");
    PKeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, refusePassword, nullptr));
    if (!key || !isP256PrivateKey(key.get())) {
        // The library's own reason is dropped: the caller only needs to know the key is unusable.
        ERR_clear_error();
        throw JWTError(JWTError::Kind::badPrivateKey);
    }
    return P256SigningKey(std::make_unique<Impl>(Impl{std::move(key)}));
}

P256SigningKey P256SigningKey::generate()
{
    PKeyPtr key(EVP_EC_gen("P-256"));
    if (!key)
        failCrypto("A new key could not be made.");
    return P256SigningKey(std::make_unique<Impl>(Impl{std::move(key)}));
}

std::string P256SigningKey::sign(std::string_view message) const
{
    std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, m_impl->key.get()) != 1)
        failCrypto("The token could not be signed.");

    const auto* data = reinterpret_cast<const unsigned char*>(message.data());
    size_t length = 0;
    if (EVP_DigestSign(ctx.get(), nullptr, &length, data, message.size()) != 1)
        failCrypto("The token could not be signed.");
    std::vector<unsigned char> der(length);
    if (EVP_DigestSign(ctx.get(), der.data(), &length, data, message.size()) != 1)
        failCrypto("The token could not be signed.");

    // The library writes DER; JWS wants the fixed-width r‖s form.
    const unsigned char* cursor = der.data();
    std::unique_ptr<ECDSA_SIG, SigDeleter> sig(d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(length)));
    if (!sig)
        failCrypto("The token could not be signed.");
    const BIGNUM* r = nullptr;
    const BIGNUM* s = nullptr;
    ECDSA_SIG_get0(sig.get(), &r, &s);
    std::string raw(64, '\0');
    auto* out = reinterpret_cast<unsigned char*>(raw.data());
    if (BN_bn2binpad(r, out, 32) != 32 || BN_bn2binpad(s, out + 32, 32) != 32)
        failCrypto("The token could not be signed.");
    return raw;
}

std::string P256SigningKey::privateKeyPEM() const
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), m_impl->key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        failCrypto("The key could not be written.");
    return drain(bio.get());
}

std::string P256SigningKey::publicKeyPEM() const
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), m_impl->key.get()) != 1)
        failCrypto("The key could not be written.");
    return drain(bio.get());
}

} // namespace ostrel
