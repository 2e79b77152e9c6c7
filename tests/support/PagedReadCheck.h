#pragma once

#include "OstrelKit/base/Error.h"
#include "OstrelKit/net/PagedReadBudget.h"
#include "tests/support/FakeHttpClient.h"
#include "tests/support/HeapMeter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>

namespace ostrel::test {

// Runs a paged read whose transport answers every request with the same full page of `pageBytes`:
// the read must end with the budget's error after just the requests that took the pages past the
// budget, holding less than twice the budget at its peak. Needs the HeapMeter library linked.
inline void expectPagedReadEndsAtTheBudget(const std::function<void()>& read, const FakeHttpClient& http,
                                           std::size_t pageBytes)
{
    const HeapMeter meter;
    try {
        read();
        ADD_FAILURE() << "no error";
    } catch (const TransportError& error) {
        EXPECT_STREQ(error.what(), "The list from the server was too large.");
    }
    const std::size_t peak = meter.peakBytes();
    EXPECT_EQ(http.requestCount(), PagedReadBudget::kDefaultBytes / pageBytes + 1);
    EXPECT_LT(peak, 2 * PagedReadBudget::kDefaultBytes);
}

} // namespace ostrel::test
