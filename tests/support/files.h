// Whole-file reads and writes for tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

// The file's contents; empty when it cannot be read.
std::string read_text(const std::filesystem::path& file);
Bytes read_bytes(const std::filesystem::path& file);

// Replace the file's contents; throw when the file cannot be written.
void write_text(const std::filesystem::path& file, const std::string& text);
void write_bytes(const std::filesystem::path& file, const Bytes& bytes);

// `path` in single quotes, as the programs' messages name a file. Appended, not added
// up: GCC 12 warns falsely on "'" + string at -O3.
std::string quoted(const std::filesystem::path& path);

// Copies the files directly in folder `from` (a scene, say) into folder `to`.
void copy_files(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace testing_support
