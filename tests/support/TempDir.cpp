/*
 * Makes a uniquely named empty folder under the system temporary directory, throwing if that
 * fails, and removes it with all its contents on destruction.
 */
#include "tests/support/TempDir.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace ostrel::test {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tessik-test-XXXXXX").string();
    // mkdtemp fills in the trailing X's in place, so pattern then holds the created folder's path.
    if (!mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    m_path = pattern;
}

TempDir::~TempDir()
{
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace ostrel::test
