/*
 * Keeps a test's files in one new folder, made by the constructor and deleted by the destructor;
 * the other methods work from path_.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

TempDir::TempDir()
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / "cestomer-test-XXXXXX").string();
    // mkdtemp writes the name it chose over the six X's in place, so pattern holds the real path
    // only after this call.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // Given an error_code, remove_all reports a failure there; an exception leaving the destructor
    // would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::size_t TempDir::EntryCount() const
{
    const std::filesystem::directory_iterator entries(path_);
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

std::string TempDir::PathOf(std::string_view name) const
{
    return (std::filesystem::path(path_) / name).string();
}

std::string TempDir::Write(std::string_view name, std::string_view bytes) const
{
    const std::string path = PathOf(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
    return path;
}
