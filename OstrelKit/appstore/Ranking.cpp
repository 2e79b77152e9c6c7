#include "OstrelKit/appstore/Ranking.h"

#include <algorithm>
#include <cmath>

namespace ostrel {

std::unordered_map<std::int64_t, int> ranks(const std::vector<std::int64_t>& of, const std::vector<SearchResult>& in)
{
    std::unordered_map<std::int64_t, int> result;
    for (const std::int64_t id : of) {
        for (size_t i = 0; i < in.size(); ++i) {
            if (in[i].trackId == id) {
                result[id] = static_cast<int>(i) + 1;
                break;
            }
        }
    }
    return result;
}

std::optional<int> difficultyScore(std::vector<std::int64_t> top10RatingCounts)
{
    if (top10RatingCounts.empty())
        return std::nullopt;
    std::sort(top10RatingCounts.begin(), top10RatingCounts.end());
    const double median = static_cast<double>(top10RatingCounts[top10RatingCounts.size() / 2]);
    // A negative median (the service sends none) would take the logarithm out of its domain:
    // clamp it to 0, which scores as the easiest keyword.
    const double x = std::log10(std::max(median, 0.0) + 1.0) * 1.8;
    const double rounded = std::round(x); // halves away from zero
    return static_cast<int>(std::clamp(rounded, 1.0, 10.0));
}

std::optional<double> keywordValue(std::optional<int> popularity, std::optional<int> relevance,
                                   std::optional<int> difficulty)
{
    if (!popularity || !relevance || !difficulty || *difficulty < 1)
        return std::nullopt;
    // 64-bit product so that out-of-range inputs cannot overflow.
    const auto product = static_cast<std::int64_t>(*popularity) * static_cast<std::int64_t>(*relevance);
    return static_cast<double>(product) / static_cast<double>(*difficulty);
}

} // namespace ostrel
