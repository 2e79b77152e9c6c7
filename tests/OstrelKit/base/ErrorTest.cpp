#include "OstrelKit/base/Error.h"

#include <gtest/gtest.h>

#include <exception>

namespace ostrel {
namespace {

TEST(ErrorDescription, IsTheErrorsOwnSentenceOrAPlainFallback)
{
    EXPECT_EQ(errorDescription(std::make_exception_ptr(TransportError("The connection timed out."))),
              "The connection timed out.");
    EXPECT_EQ(errorDescription(std::make_exception_ptr(std::out_of_range("index 3"))), "index 3");
    // Something that is not a std::exception still reads as a sentence, never as nothing.
    EXPECT_EQ(errorDescription(std::make_exception_ptr(42)), "An unknown error occurred.");
}

} // namespace
} // namespace ostrel
