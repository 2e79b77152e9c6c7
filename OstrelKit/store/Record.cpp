#include "OstrelKit/store/Record.h"

namespace ostrel::detail {

std::string quotedIdentifier(std::string_view identifier)
{
    // Identifiers come from code constants; a quote in one is a programming error, not data.
    if (identifier.empty() || identifier.find('"') != std::string_view::npos)
        throw std::logic_error("invalid SQL identifier in record traits");
    std::string quoted;
    quoted.reserve(identifier.size() + 2);
    quoted += '"';
    quoted += identifier;
    quoted += '"';
    return quoted;
}

} // namespace ostrel::detail
