#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// Where the running program's files live. On this platform the "main bundle" is the folder that
// holds the executable; its resource folder is "<prefix>/share/tessik" for an installed program and
// absent for a program run from its build folder.
struct Bundle {
    std::filesystem::path url;
    std::optional<std::filesystem::path> resourceURL;
};

} // namespace ostrel

// Finds a packaged resource file by trying a fixed list of locations in order.
namespace ostrel::PackagedResource {

std::vector<std::filesystem::path> candidateURLs(std::string_view name, std::string_view extension,
                                                 std::string_view packageBundle,
                                                 const std::filesystem::path& mainBundleURL,
                                                 const std::optional<std::filesystem::path>& resourceURL);

std::optional<std::filesystem::path> url(std::string_view forResource, std::string_view extension,
                                         std::string_view packageBundle, const std::filesystem::path& mainBundleURL,
                                         const std::optional<std::filesystem::path>& resourceURL,
                                         const std::function<bool(const std::filesystem::path&)>& fileExists);

// Tests the candidates against the file system (any entry, file or folder, counts).
std::optional<std::filesystem::path> url(std::string_view forResource, std::string_view extension,
                                         std::string_view packageBundle, const Bundle& main);

// The bundle of a program whose executable lies in `executableFolder`.
Bundle bundleForExecutableFolder(const std::filesystem::path& executableFolder);

} // namespace ostrel::PackagedResource
