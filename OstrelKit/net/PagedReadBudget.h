#pragma once

#include <cstddef>

namespace ostrel {

// The bytes all replies of one paged read may hold together: a listing followed over its next-page
// links, or a feed read page by page. The transport caps each reply; without a total, a server
// that keeps sending full pages makes one listing read and parse hundreds of megabytes.
//
// The default is the transport's cap of a single reply, 32 MiB, so a paged read never costs more
// than one reply may. Real paged reads stay far below it: a RevenueCat project listing (20 pages
// of 100 projects at most, a few hundred bytes each) is well under 1 MiB, an app's custom product
// pages (a few dozen, 200 to a page) some tens of KiB, and ten pages of a review feed (50 reviews
// of at most a few KiB each) a few MiB.
class PagedReadBudget {
public:
    static constexpr std::size_t kDefaultBytes = std::size_t{32} << 20;

    explicit PagedReadBudget(std::size_t bytes = kDefaultBytes) : m_left(bytes) {}

    // Counts one page's reply. Throws TransportError ("The list from the server was too large.")
    // once the pages counted hold more than the budget together.
    void count(std::size_t replyBytes);

private:
    std::size_t m_left;
};

} // namespace ostrel
