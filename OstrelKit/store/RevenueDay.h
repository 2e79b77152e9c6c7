#pragma once

#include "OstrelKit/base/Decimal.h"
#include "OstrelKit/store/RecordTraits.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ostrel {

class Database;

// One own app's revenue and paying users on one UTC day. Table "revenueDay"; unique by (appID,
// day), so collecting a day again replaces its figures; deleted with its app.
struct RevenueDay {
    std::optional<std::int64_t> id{};
    std::int64_t appID = 0;       // the tracked app
    std::string day{};            // UTC "yyyy-MM-dd"
    std::string revenue{};        // exact decimal text, "." as separator, no grouping or currency: "1234.56", "0"
    std::int64_t payingUsers = 0; // as the source reports them

    // revenue as an exact decimal. Throws DecodingError when the text is not a number.
    Decimal revenueDecimal() const;

    bool operator==(const RevenueDay&) const = default;
};

template<>
struct RecordTraits<RevenueDay> {
    static constexpr std::string_view table = "revenueDay";
    static constexpr auto columns = std::tuple{
        Column{"id", &RevenueDay::id},
        Column{"appID", &RevenueDay::appID},
        Column{"day", &RevenueDay::day},
        Column{"revenue", &RevenueDay::revenue},
        Column{"payingUsers", &RevenueDay::payingUsers},
    };
};

// Inserts the row, or overwrites revenue and payingUsers of the row with the same (appID, day),
// which keeps its id. Sets row.id either way.
void upsert(Database& db, RevenueDay& row);

} // namespace ostrel
