#pragma once

// What a test needs from the machine (a test keyring, the private session bus, the German locale).
// `make test` provides all of it and says so with OSTREL_TEST_PREREQUISITES=required: then a
// missing one fails the test, so a broken setup never passes as skipped. Run on its own, a test
// without its prerequisite skips with a message saying what is missing. What make test cannot
// provide, such as running as root, is no prerequisite: a test that needs it skips, saying why.

#include <cstdlib>
#include <string_view>

namespace ostrel::test {

inline bool prerequisitesRequired()
{
    const char* value = std::getenv("OSTREL_TEST_PREREQUISITES");
    return value && std::string_view(value) == "required";
}

} // namespace ostrel::test

// In a GoogleTest test or SetUp(): ends the test unless `available`.
#define OSTREL_GTEST_NEEDS(available, what)                                                                            \
    do {                                                                                                               \
        if (!(available)) {                                                                                            \
            if (::ostrel::test::prerequisitesRequired())                                                               \
                GTEST_FAIL() << "missing under make test: " << (what);                                                 \
            else                                                                                                       \
                GTEST_SKIP() << "missing: " << (what);                                                                 \
        }                                                                                                              \
    } while (false)

// In a Qt Test slot: ends the test unless `available`.
#define OSTREL_QTEST_NEEDS(available, what)                                                                            \
    do {                                                                                                               \
        if (!(available)) {                                                                                            \
            if (::ostrel::test::prerequisitesRequired())                                                               \
                QFAIL("missing under make test: " what);                                                               \
            else                                                                                                       \
                QSKIP("missing: " what);                                                                               \
        }                                                                                                              \
    } while (false)
