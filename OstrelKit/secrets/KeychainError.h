#pragma once

#include "OstrelKit/base/Error.h"

#include <cstdint>
#include <string>

namespace ostrel {

// A failed call to the system keyring (the Secret Service). what() says plainly what failed, with
// the service's own reason; it never carries a secret value. Two errors are equal when their
// statuses are.
class KeychainError : public Error {
public:
    enum class Status : std::int32_t {
        serviceUnavailable = 1, // no Secret Service answers on the session bus
        locked = 2,             // the keyring stayed locked (unlock refused or not possible)
        failed = 3,             // the service answered with an error
    };

    KeychainError(Status status, const std::string& message) : Error(message), m_status(status) {}

    Status status() const { return m_status; }

    bool operator==(const KeychainError& other) const { return m_status == other.m_status; }

private:
    Status m_status;
};

} // namespace ostrel
