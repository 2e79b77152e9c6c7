/*
 * Resolves a packaged resource to a path. candidateURLs lists where `name.extension` may lie, and
 * url returns the first candidate the existence test accepts. bundleForExecutableFolder supplies
 * the main bundle and optional resource folder those lists start from.
 */
#include "OstrelKit/base/PackagedResource.h"

#include <system_error>

namespace ostrel::PackagedResource {

namespace fs = std::filesystem;

// Example with main bundle /opt/app/bin, resource folder /opt/app/share/tessik, package P and
// a.json: /opt/app/share/tessik/a.json, /opt/app/share/tessik/P/a.json, /opt/app/bin/P/a.json,
// /opt/app/P/a.json. Without a resource folder only the last two.
std::vector<fs::path> candidateURLs(std::string_view name, std::string_view extension, std::string_view packageBundle,
                                    const fs::path& mainBundleURL, const std::optional<fs::path>& resourceURL)
{
    std::string fileName(name);
    fileName += '.';
    fileName += extension;
    std::vector<fs::path> candidates;
    if (resourceURL) {
        candidates.push_back(*resourceURL / fileName);
        candidates.push_back(*resourceURL / packageBundle / fileName);
    }
    candidates.push_back(mainBundleURL / packageBundle / fileName);
    // The folder that contains the main bundle; a trailing separator must not count as a component.
    fs::path bundle = mainBundleURL;
    // "/opt/app/bin/" has an empty filename, so it becomes "/opt/app/bin" and the parent used is
    // "/opt/app".
    if (!bundle.has_filename() && bundle.has_parent_path())
        bundle = bundle.parent_path();
    candidates.push_back(bundle.parent_path() / packageBundle / fileName);
    return candidates;
}

std::optional<fs::path> url(std::string_view forResource, std::string_view extension, std::string_view packageBundle,
                            const fs::path& mainBundleURL, const std::optional<fs::path>& resourceURL,
                            const std::function<bool(const fs::path&)>& fileExists)
{
    for (const auto& candidate : candidateURLs(forResource, extension, packageBundle, mainBundleURL, resourceURL))
        if (fileExists(candidate))
            return candidate;
    return std::nullopt;
}

std::optional<fs::path> url(std::string_view forResource, std::string_view extension, std::string_view packageBundle,
                            const Bundle& main)
{
    // With an error_code, fs::exists returns false on a file system error, so an unreadable path
    // counts as absent.
    return url(forResource, extension, packageBundle, main.url, main.resourceURL, [](const fs::path& path) {
        std::error_code ec;
        return fs::exists(path, ec);
    });
}

Bundle bundleForExecutableFolder(const fs::path& executableFolder)
{
    Bundle bundle{executableFolder, std::nullopt};
    std::error_code ec;
    // An executable folder of /usr/bin gives /usr/share/tessik, kept only when it is a directory;
    // a failed check leaves it absent.
    const fs::path installed = executableFolder.parent_path() / "share" / "tessik";
    if (fs::is_directory(installed, ec))
        bundle.resourceURL = installed;
    return bundle;
}

} // namespace ostrel::PackagedResource
