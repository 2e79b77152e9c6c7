/*
 * Fetches App Store search hints for a term and storefront and reads the suggested terms out of
 * the property-list reply. expandCandidates() then appends those hints to a candidate keyword
 * list, up to a cap. The storefront code is mapped to a numeric store id sent in a request header.
 * Before a binary reply reaches libplist, parse() bounds its size and walks the object graph
 * itself to limit depth and node count and to reject cycles.
 */
#include "OstrelKit/appstore/SearchHintsClient.h"

#include "OstrelKit/base/UnicodeText.h"

#include <plist/plist.h>

#include <array>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ostrel {

namespace {

// Used for any storefront code not in the table.
constexpr std::int64_t kFallbackStorefrontID = 143441;

// Codes match exactly and case-sensitively through the map built in appleStorefrontID().
constexpr std::array<std::pair<std::string_view, std::int64_t>, 64> kStorefrontIDs{{
    {"us", 143441}, {"gb", 143444}, {"ca", 143455}, {"au", 143460}, {"de", 143443}, {"fr", 143442},
    {"it", 143450}, {"es", 143454}, {"nl", 143452}, {"jp", 143462}, {"kr", 143466}, {"cn", 143465},
    {"in", 143467}, {"br", 143503}, {"mx", 143468}, {"ru", 143469}, {"at", 143445}, {"be", 143446},
    {"bg", 143526}, {"hr", 143494}, {"cy", 143557}, {"cz", 143489}, {"dk", 143458}, {"ee", 143518},
    {"fi", 143447}, {"gr", 143448}, {"hu", 143482}, {"ie", 143449}, {"lv", 143519}, {"lt", 143520},
    {"lu", 143451}, {"mt", 143521}, {"no", 143457}, {"pl", 143478}, {"pt", 143453}, {"ro", 143487},
    {"sk", 143496}, {"si", 143499}, {"se", 143456}, {"ch", 143459}, {"tr", 143480}, {"ua", 143492},
    {"hk", 143463}, {"tw", 143470}, {"sg", 143464}, {"id", 143476}, {"my", 143473}, {"ph", 143474},
    {"th", 143475}, {"vn", 143471}, {"nz", 143461}, {"kz", 143517}, {"ae", 143481}, {"sa", 143479},
    {"il", 143491}, {"qa", 143498}, {"kw", 143493}, {"eg", 143516}, {"za", 143472}, {"ng", 143561},
    {"ar", 143505}, {"cl", 143483}, {"co", 143501}, {"pe", 143507},
}};

struct PlistDeleter {
    // Lets unique_ptr release the libplist root with plist_free, which frees the whole tree
    // beneath it.
    void operator()(void* node) const { plist_free(node); }
};

bool isKind(plist_t node, plist_type kind)
{
    // A null node, such as a missing dictionary key, counts as no kind.
    return node && plist_get_node_type(node) == kind;
}

// The property-list reader recurses once per nesting level and, in binary lists, copies an object
// anew for every reference to it, so a small hostile reply can exhaust the stack or expand
// exponentially. A hints reply is a few kilobytes, three levels deep.
constexpr std::size_t kLargestReply = 256 * 1024;
constexpr std::size_t kDeepestNesting = 256;
constexpr std::uint64_t kMostNodes = 100000;

std::uint64_t readBigEndian(const unsigned char* bytes, unsigned width)
{
    // Reads width bytes most significant first, as binary property lists store integers, offsets
    // and references. Widths up to 8 fit the 64-bit result.
    std::uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// Whether the binary list, read as the tree the reader builds, stays within kDeepestNesting levels
// and kMostNodes nodes. Walks each object once, without recursion; anything malformed fails.
bool isSmallBinaryPlist(std::string_view body)
{
    constexpr std::size_t kHeader = 8;
    constexpr std::size_t kTrailer = 32;
    // A binary list needs its 8-byte header and 32-byte trailer, so anything shorter is rejected.
    if (body.size() < kHeader + kTrailer)
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(body.data());
    const std::uint64_t end = body.size() - kTrailer;
    const unsigned char* trailer = bytes + end;
    // In the trailer, byte 6 is the width of an offset-table entry and byte 7 the width of an
    // object reference. These are followed by the 8-byte object count, the top object's index and
    // the offset table's position.
    const unsigned offsetWidth = trailer[6];
    const unsigned refWidth = trailer[7];
    const std::uint64_t objectCount = readBigEndian(trailer + 8, 8);
    const std::uint64_t top = readBigEndian(trailer + 16, 8);
    const std::uint64_t table = readBigEndian(trailer + 24, 8);
    // Every later read depends on these checks. The table needs one entry per object before the
    // trailer, checked by division so nothing overflows. Example: end 100, table at 60 and width 2
    // allow at most 20 objects.
    if (offsetWidth < 1 || offsetWidth > 8 || refWidth < 1 || refWidth > 8 || top >= objectCount || table > end
        || objectCount > (end - table) / offsetWidth)
        return false;

    // The objects a list, set or dictionary refers to (keys included); none for other objects.
    auto references = [&](std::uint64_t index, std::vector<std::uint64_t>& out) {
        out.clear();
        const std::uint64_t offset = readBigEndian(bytes + table + index * offsetWidth, offsetWidth);
        // Rejecting offsets at or past the trailer keeps the marker byte read next within bounds.
        if (offset >= end)
            return false;
        // The marker's high nibble is the object kind: 0xA array, 0xC set, 0xD dictionary. No
        // other kind has children to walk.
        const unsigned kind = bytes[offset] >> 4;
        if (kind != 0xA && kind != 0xC && kind != 0xD)
            return true;
        std::uint64_t count = bytes[offset] & 0x0F;
        std::uint64_t position = offset + 1;
        // A low nibble of 0xF means the count follows as an integer object. That object's marker
        // has high nibble 1, and its low nibble n gives a width of 2^n bytes, so 0x11 means a
        // 2-byte count.
        if (count == 0x0F) {
            if (position >= end || (bytes[position] >> 4) != 0x1)
                return false;
            const unsigned width = 1u << (bytes[position] & 0x0F);
            if (width > 8 || width > end - position - 1)
                return false;
            count = readBigEndian(bytes + position + 1, width);
            position += 1 + width;
        }
        const std::uint64_t available = (end - position) / refWidth;
        // A dictionary stores count key references and then count value references, so it needs
        // twice the room. Comparing against available / 2 before doubling avoids overflow.
        if (count > available || (kind == 0xD && count > available / 2))
            return false;
        if (kind == 0xD)
            count *= 2;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t reference = readBigEndian(bytes + position + i * refWidth, refWidth);
            // A reference past the object count would index state and treeSize out of range.
            if (reference >= objectCount)
                return false;
            out.push_back(reference);
        }
        return true;
    };

    // kOpen marks objects on the current path, so meeting one again is a cycle. kDone objects
    // already have a treeSize and are added again, not walked again.
    enum : unsigned char { kUnseen, kOpen, kDone };
    std::vector<unsigned char> state(objectCount, kUnseen);
    // Counts a shared object once per reference, matching the reader's copies.
    std::vector<std::uint64_t> treeSize(objectCount, 0); // nodes of the copied-out tree
    struct Frame {
        std::uint64_t index;
        std::vector<std::uint64_t> children;
        std::size_t next = 0;
        std::uint64_t nodes = 1;
    };
    std::vector<Frame> path;
    auto enter = [&](std::uint64_t index) {
        if (path.size() >= kDeepestNesting)
            return false;
        Frame frame{index, {}};
        if (!references(index, frame.children))
            return false;
        state[index] = kOpen;
        path.push_back(std::move(frame));
        return true;
    };
    auto add = [&](Frame& parent, std::uint64_t nodes) {
        parent.nodes += nodes;
        // Checking each addition keeps every count at most kMostNodes, so the sums cannot
        // overflow. Example: four references to a done child of 30000 nodes take the parent to
        // 120001 and fail on the fourth.
        return parent.nodes <= kMostNodes;
    };
    if (!enter(top))
        return false;
    while (!path.empty()) {
        // The frame is not touched after enter() pushes, because a push may move the vector's
        // elements.
        Frame& frame = path.back();
        if (frame.next < frame.children.size()) {
            const std::uint64_t child = frame.children[frame.next++];
            if (state[child] == kOpen)
                return false; // a cycle
            if (state[child] == kDone) {
                if (!add(frame, treeSize[child]))
                    return false;
            } else if (!enter(child)) {
                return false;
            }
            continue;
        }
        // All children are done. The index and node count are copied before pop_back destroys the
        // frame, then recorded and added to the parent.
        const std::uint64_t index = frame.index;
        const std::uint64_t nodes = frame.nodes;
        path.pop_back();
        state[index] = kDone;
        treeSize[index] = nodes;
        if (!path.empty() && !add(path.back(), nodes))
            return false;
    }
    // Only objects reachable from the top object are checked; the others are never visited.
    return true;
}

} // namespace

std::int64_t appleStorefrontID(std::string_view storefront)
{
    // Built once, on the first call, from the fixed table.
    static const std::unordered_map<std::string_view, std::int64_t> table(kStorefrontIDs.begin(),
                                                                         kStorefrontIDs.end());
    const auto it = table.find(storefront);
    return it == table.end() ? kFallbackStorefrontID : it->second;
}

SearchHintsClient::SearchHintsClient(std::shared_ptr<HttpClient> http, Url baseURL)
    : m_http(std::move(http)), m_baseURL(std::move(baseURL))
{
}

std::vector<std::string> SearchHintsClient::hints(std::string_view term, std::string_view storefront,
                                                  std::stop_token stop) const
{
    const Url url = m_baseURL.appendingPath("WebObjects/MZSearchHints.woa/wa/hints")
                        .withQuery({{"clientApplication", "Software"}, {"term", std::string(term)}});
    // The header carries the numeric store id with a fixed suffix. An unknown storefront uses the
    // fallback id rather than failing.
    const Headers headers{{"X-Apple-Store-Front", std::to_string(appleStorefrontID(storefront)) + "-1,29"}};
    return parse(m_http->get(url, headers, stop));
}

std::vector<std::string> SearchHintsClient::parse(std::string_view body)
{
    // An empty reply or one over 256 KiB yields no hints rather than an error.
    if (body.empty() || body.size() > kLargestReply)
        return {};
    // Only replies that start with the binary header get the graph walk. Other replies go straight
    // to the reader, bounded only by kLargestReply.
    if (body.starts_with("bplist00") && !isSmallBinaryPlist(body))
        return {};
    plist_t root = nullptr;
    // root starts as null, and owner frees whatever the reader leaves there. Anything but a
    // dictionary yields no hints.
    plist_from_memory(body.data(), static_cast<uint32_t>(body.size()), &root);
    const std::unique_ptr<void, PlistDeleter> owner(root);
    if (!isKind(root, PLIST_DICT))
        return {};
    plist_t list = plist_dict_get_item(root, "hints");
    if (!isKind(list, PLIST_ARRAY))
        return {};
    const uint32_t count = plist_array_get_size(list);
    // The list must hold dictionaries only; one element of another kind spoils the whole reply.
    for (uint32_t i = 0; i < count; ++i) {
        if (!isKind(plist_array_get_item(list, i), PLIST_DICT))
            return {};
    }
    std::vector<std::string> terms;
    for (uint32_t i = 0; i < count; ++i) {
        // A dictionary without a string term is skipped on its own, unlike an element that is not
        // a dictionary.
        plist_t term = plist_dict_get_item(plist_array_get_item(list, i), "term");
        if (!isKind(term, PLIST_STRING))
            continue;
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(term, &length);
        // The explicit length keeps exactly the library's bytes, and a null pointer gives an empty
        // term.
        terms.emplace_back(text ? text : "", text ? static_cast<size_t>(length) : 0);
    }
    return terms;
}

std::vector<std::string> expandCandidates(const std::vector<std::string>& candidates,
                                          const std::map<std::string, std::vector<std::string>>& hints, int cap)
{
    // With no candidates there is nothing to look hints up by, so the empty list is returned.
    if (candidates.empty())
        return candidates;
    // The candidates are always kept whole, even beyond the cap; only hints are limited by it.
    // Example: 5 candidates with cap 3 return those 5 and no hints.
    std::vector<std::string> result = candidates;
    std::unordered_set<std::string> seen;
    // Lower-cased NFC forms go into seen, so a hint equal to a candidate up to case or canonical
    // equivalence is dropped.
    for (const std::string& candidate : candidates)
        seen.insert(nfc(lowercased(candidate)));

    // A cap of 0 or less adds no hints.
    auto belowCap = [&] { return static_cast<long long>(result.size()) < cap; };
    for (const std::string& candidate : candidates) {
        // Hints are looked up by the candidate's exact text, not its normalised form.
        if (const auto it = hints.find(candidate); it != hints.end()) {
            for (const std::string& hint : it->second) {
                std::string text = trimHorizontalWhitespace(lowercased(hint));
                if (text.empty() || !belowCap())
                    continue;
                // A hint is kept in its lower-cased, trimmed form, and only its first occurrence
                // is kept.
                if (seen.insert(nfc(text)).second)
                    result.push_back(std::move(text));
            }
        }
        if (!belowCap())
            break;
    }
    return result;
}

} // namespace ostrel
