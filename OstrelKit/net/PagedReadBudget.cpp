/*
 * Deducts each page's reply size from the bytes left; a page larger than what remains throws, one
 * exactly equal leaves zero.
 */
#include "OstrelKit/net/PagedReadBudget.h"

#include "OstrelKit/base/Error.h"

namespace ostrel {

void PagedReadBudget::count(std::size_t replyBytes)
{
    if (replyBytes > m_left)
        throw TransportError("The list from the server was too large.");
    m_left -= replyBytes;
}

} // namespace ostrel
