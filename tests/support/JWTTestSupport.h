#pragma once

#include <string>
#include <string_view>
#include <vector>

// Independent checks of ES256 tokens for the suites of every signer: decoding and verification go
// through the crypto library's own verifier, never through the code under test.
namespace ostrel::test {

// The text of a file under tests/data.
std::string readTestData(const std::string& relativePath);

// RFC 4648 base64url without padding; throws std::invalid_argument on a character outside the
// alphabet or on "=".
std::string base64URLDecode(std::string_view text);

// The dot-separated parts of a compact token.
std::vector<std::string> splitToken(const std::string& token);

// Verifies a raw 64-byte r‖s ES256 signature over `signingInput` with a SubjectPublicKeyInfo PEM.
bool verifyES256(const std::string& publicKeyPEM, std::string_view signingInput, std::string_view rawSignature);

// Verifies a whole compact token (third part over the first two joined by ".").
bool verifyToken(const std::string& publicKeyPEM, const std::string& token);

// The group name of a PEM public key ("prime256v1" for P-256), empty when it is not an EC key.
std::string publicKeyCurve(const std::string& publicKeyPEM);

} // namespace ostrel::test
