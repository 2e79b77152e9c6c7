#pragma once

#include <filesystem>

namespace ostrel::test {

// A fresh, empty folder under the system's temporary directory, removed with everything in it when
// the value goes. For on-disk databases in tests.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

} // namespace ostrel::test
