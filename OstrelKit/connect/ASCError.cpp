/*
 * Stores the status and hint, and hands the hint to Error as the what() text.
 */
#include "OstrelKit/connect/ASCError.h"

#include <utility>

namespace ostrel {

ASCError::ASCError(int status, std::string text) : Error(text), m_status(status), m_text(std::move(text)) {}

} // namespace ostrel
