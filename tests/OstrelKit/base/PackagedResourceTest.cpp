/*
 * Tests how a named resource file is found. `candidateURLs` lists the places to look in a fixed
 * order, and `url` probes them through an existence predicate, stopping at the first one that
 * exists. `bundleForExecutableFolder` works out from an executable's folder whether a resource
 * folder is present. The first two tests use fixed paths and an injected predicate, while the last
 * builds a real folder tree under the temp directory.
 */
#include "OstrelKit/base/PackagedResource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <vector>

using namespace ostrel;
namespace fs = std::filesystem;

namespace {

const fs::path kMain = "/opt/tessik/bin";
const fs::path kResources = "/opt/tessik/share/tessik";
constexpr const char* kPackage = "Ostrel_OstrelApp.bundle";

TEST(PackagedResource, CandidateOrder)
{
    // The order is: the resource folder itself, the package inside it, the package beside the
    // executable, then the package in the executable's parent folder.
    EXPECT_EQ(PackagedResource::candidateURLs("BrandIcon", "png", kPackage, kMain, kResources),
              (std::vector<fs::path>{kResources / "BrandIcon.png", kResources / kPackage / "BrandIcon.png",
                                     kMain / kPackage / "BrandIcon.png", "/opt/tessik" / fs::path(kPackage) / "BrandIcon.png"}));
    // Without a resource folder only the last two candidates remain, and an empty extension still
    // leaves a trailing dot, giving "BrandIcon@2x.".
    EXPECT_EQ(PackagedResource::candidateURLs("BrandIcon@2x", "", kPackage, kMain, std::nullopt),
              (std::vector<fs::path>{kMain / kPackage / "BrandIcon@2x.", "/opt/tessik" / fs::path(kPackage) / "BrandIcon@2x."}));
}

TEST(PackagedResource, LookupStopsAtTheFirstExistingCandidate)
{
    const auto all = PackagedResource::candidateURLs("BrandIcon", "png", kPackage, kMain, kResources);
    struct Case {
        std::vector<size_t> existing;
        std::optional<size_t> found;
        size_t tested;
    };
    // Each case gives the indexes into `all` that exist, the index expected back, and how many
    // candidates are probed; for example {1, 2} probes candidates 0 and 1, returns `all[1]`, and
    // probes 2 in total, while {} probes all four and finds nothing.
    for (const Case& c : {Case{{0, 1}, 0, 1}, Case{{3}, 3, 4}, Case{{}, std::nullopt, 4}, Case{{1, 2}, 1, 2}}) {
        std::vector<fs::path> tested;
        const auto result = PackagedResource::url("BrandIcon", "png", kPackage, kMain, kResources,
                                                  [&](const fs::path& p) {
                                                      tested.push_back(p);
                                                      for (size_t i : c.existing)
                                                          if (all[i] == p)
                                                              return true;
                                                      return false;
                                                  });
        EXPECT_EQ(result, c.found ? std::optional(all[*c.found]) : std::nullopt);
        // The probes must be exactly the first `c.tested` candidates in list order, which shows
        // the lookup runs in sequence and stops early.
        EXPECT_EQ(tested, std::vector<fs::path>(all.begin(), all.begin() + static_cast<long>(c.tested)));
    }
}

TEST(PackagedResource, FileSystemLookupPrefersTheResourceFolder)
{
    std::string pattern = (fs::temp_directory_path() / "ostrel-resource-XXXXXX").string();
    // `mkdtemp` rewrites the XXXXXX of the buffer in place, so `pattern` then holds the path of
    // the new folder.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    fs::create_directories(root / "bin");
    fs::create_directories(root / "share" / "tessik" / kPackage);
    std::ofstream(root / "share" / "tessik" / "BrandIcon.png") << "x";
    std::ofstream(root / "share" / "tessik" / kPackage / "BrandIcon.png") << "x";

    // The bin folder with a share/tessik sibling yields that folder as `resourceURL`; both it and
    // the package inside it hold BrandIcon.png, and the direct file wins because it is the first
    // candidate.
    const Bundle bundle = PackagedResource::bundleForExecutableFolder(root / "bin");
    ASSERT_EQ(bundle.resourceURL, root / "share" / "tessik");
    EXPECT_EQ(PackagedResource::url("BrandIcon", "png", kPackage, bundle), root / "share" / "tessik" / "BrandIcon.png");
    EXPECT_EQ(PackagedResource::url("Missing", "png", kPackage, bundle), std::nullopt);

    // A program run from its build folder has no resource folder; the package bundle beside it counts.
    const fs::path build = root / "src" / "build";
    fs::create_directories(build / kPackage);
    std::ofstream(build / kPackage / "BrandIcon.png") << "x";
    // build's parent, src, has no share/tessik, so `resourceURL` is empty and the lookup falls
    // through to the package beside the executable.
    const Bundle built = PackagedResource::bundleForExecutableFolder(build);
    EXPECT_FALSE(built.resourceURL);
    EXPECT_EQ(PackagedResource::url("BrandIcon", "png", kPackage, built), build / kPackage / "BrandIcon.png");
    fs::remove_all(root);
}

} // namespace
