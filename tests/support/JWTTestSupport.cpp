/*
 * Decodes and checks compact ES256 tokens with OpenSSL alone. verifyToken splits a token at its
 * dots, base64url-decodes the third part, and passes the first two, rejoined, to verifyES256. That
 * function rebuilds a DER signature from the raw r and s halves and verifies it with SHA-256
 * against a PEM public key. publicKeyCurve reads the same PEM to name its curve, and readTestData
 * loads fixtures from the directory OSTREL_TEST_DATA_DIR names.
 */
#include "tests/support/JWTTestSupport.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace ostrel::test {

namespace {

// Turns an OpenSSL free function into a unique_ptr deleter, so each pointer type below gets one
// without a hand-written struct.
template<auto Free>
struct Deleter {
    template<typename T>
    void operator()(T* p) const { Free(p); }
};

using PKeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free>>;

PKeyPtr readPublicKey(const std::string& pem)
{
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    // Yields null when the text is not a PEM public key; every caller tests for that.
    return PKeyPtr(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
}

} // namespace

std::string readTestData(const std::string& relativePath)
{
    std::ifstream in(std::string(OSTREL_TEST_DATA_DIR) + "/" + relativePath, std::ios::binary);
    if (!in)
        throw std::runtime_error("missing test data: " + relativePath);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string base64URLDecode(std::string_view text)
{
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '-')
            v = 62;
        else if (c == '_')
            v = 63;
        else
            throw std::invalid_argument("not base64url");
        // Six bits arrive per character, and a byte leaves once eight are held. For example, "QQ"
        // gives 12 bits, the top eight emit 0x41, and the last four are dropped as padding. Bits
        // shifted past the 32-bit buffer are lost harmlessly, because only the low bits are ever
        // read.
        buffer = (buffer << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

std::vector<std::string> splitToken(const std::string& token)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t dot = token.find('.', start);
        // substr with npos takes the rest of the string. So "a.b." yields "a", "b" and an empty
        // part, and a token with no dot yields one part.
        parts.push_back(token.substr(start, dot == std::string::npos ? dot : dot - start));
        if (dot == std::string::npos)
            return parts;
        start = dot + 1;
    }
}

bool verifyES256(const std::string& publicKeyPEM, std::string_view signingInput, std::string_view rawSignature)
{
    if (rawSignature.size() != 64)
        return false;
    PKeyPtr key = readPublicKey(publicKeyPEM);
    if (!key)
        return false;

    // Back from the raw r‖s form to the DER form the verifier takes.
    const auto* raw = reinterpret_cast<const unsigned char*>(rawSignature.data());
    std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG_free>> sig(ECDSA_SIG_new());
    // r is the first 32 bytes and s the last 32, each read as a big-endian unsigned number.
    BIGNUM* r = BN_bin2bn(raw, 32, nullptr);
    BIGNUM* s = BN_bin2bn(raw + 32, 32, nullptr);
    // ECDSA_SIG_set0 takes ownership of r and s only when it succeeds, so they are freed here on
    // failure; BN_free accepts null.
    if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        return false;
    }
    unsigned char* der = nullptr;
    // i2d_ECDSA_SIG allocates der itself; derOwner releases it with OPENSSL_free on every later
    // return.
    const int derLength = i2d_ECDSA_SIG(sig.get(), &der);
    if (derLength <= 0)
        return false;
    struct OpenSSLFree {
        void operator()(unsigned char* p) const { OPENSSL_free(p); }
    };
    std::unique_ptr<unsigned char, OpenSSLFree> derOwner(der);

    std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX_free>> ctx(EVP_MD_CTX_new());
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), der, static_cast<size_t>(derLength),
                            reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size())
        == 1;
}

bool verifyToken(const std::string& publicKeyPEM, const std::string& token)
{
    const std::vector<std::string> parts = splitToken(token);
    if (parts.size() != 3)
        return false;
    // A third part with a character outside base64url throws invalid_argument from base64URLDecode
    // rather than returning false.
    return verifyES256(publicKeyPEM, parts[0] + "." + parts[1], base64URLDecode(parts[2]));
}

std::string publicKeyCurve(const std::string& publicKeyPEM)
{
    PKeyPtr key = readPublicKey(publicKeyPEM);
    char group[64] = {};
    size_t length = 0;
    // Unreadable PEM, a key that is not EC, and a failed group lookup all give the empty string.
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_EC
        || EVP_PKEY_get_group_name(key.get(), group, sizeof group, &length) != 1)
        return {};
    return group;
}

} // namespace ostrel::test
