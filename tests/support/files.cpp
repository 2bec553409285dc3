/*
 * Moves whole files between disk and memory for tests, in binary mode so that line ends and zero
 * bytes pass unchanged.
 */
#include "files.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace testing_support {

std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    // An empty file sets only the failbit of `text`, so the result is still an empty string.
    text << in.rdbuf();
    return text.str();
}

Bytes read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Stream-buffer iterators skip no whitespace; an unopened file is at its end at once.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_text(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

void write_bytes(const std::filesystem::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

void copy_files(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Subfolders are skipped; copy_file throws if the name already exists in `to`, which must
    // exist beforehand.
    for (const auto& entry : std::filesystem::directory_iterator(from))
        if (entry.is_regular_file()) std::filesystem::copy_file(entry.path(), to / entry.path().filename());
}

std::string quoted(const std::filesystem::path& path) {
    std::string text = "'";
    // Streaming the path itself would add double quotes.
    text += path.string();
    text += '\'';
    return text;
}

}  // namespace testing_support
