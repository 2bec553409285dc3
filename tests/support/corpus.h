// The shared corpus of real pictures beside the project (../shared/corpus), which a
// checkout may not have: tests of it are skipped, saying so, when a file is missing.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

inline std::filesystem::path corpus_dir() { return std::filesystem::path(LAMPPANEL_SOURCE_DIR) / ".." / "shared" / "corpus"; }

// The reason to give GTEST_SKIP() when `file` of the corpus is not there.
inline std::string corpus_missing(const std::filesystem::path& file) {
    return "skipped: the shared corpus file " + file.lexically_normal().string() +
           " is not present (the corpus lives in ../shared/corpus beside the project)";
}

}  // namespace testing_support
