#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace ostrel {

// Root of every error the system shows: what() is the user-facing sentence.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// A failure below HTTP (no connection, timeout, TLS, reply too large). Never carries a URL.
class TransportError : public Error {
public:
    explicit TransportError(const std::string& message) : Error(message) {}
};

// A reply or stored payload that does not have the expected shape.
class DecodingError : public Error {
public:
    explicit DecodingError(const std::string& message) : Error(message) {}
};

// Raised when the caller's stop_token asked the work to stop. Deliberately not an ostrel::Error:
// it is never shown to a user, and code catching Error must not swallow it.
class CancellationError : public std::runtime_error {
public:
    CancellationError() : std::runtime_error("cancelled") {}
};

// The user-facing description of a failure: an error's own sentence.
inline std::string errorDescription(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "An unknown error occurred.";
    }
}

} // namespace ostrel
