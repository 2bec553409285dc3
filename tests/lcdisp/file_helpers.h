// The shared temporary folders and file helpers under the names the lamp engine's tests
// use, and mask-file byte building.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/byte_order.h"
#include "files.h"
#include "temp_dir.h"

namespace lamps_test {

using testing_support::Bytes;
using testing_support::TempDir;

// Makes a folder the current one for the lifetime of the object.
class CurrentDir {
public:
    explicit CurrentDir(const std::filesystem::path& to) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(to);
    }
    ~CurrentDir() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

inline void write_file(const std::string& path, const Bytes& bytes) { testing_support::write_bytes(path, bytes); }
using testing_support::write_text;
inline Bytes read_file(const std::string& path) { return testing_support::read_bytes(path); }

using byte_order::append_le16;
using byte_order::append_le32;

// A mask record head as the format lays it out.
inline void put_head(Bytes& b, std::int16_t size, std::int16_t number, std::uint32_t mask,
                     std::uint32_t next) {
    append_le16(b, static_cast<std::uint16_t>(size));
    append_le16(b, static_cast<std::uint16_t>(number));
    append_le32(b, mask);
    append_le32(b, next);
}
// A tile whose row j holds `seed + j`.
inline void put_tile(Bytes& b, std::uint16_t addr, std::uint16_t seed) {
    append_le16(b, addr);
    for (int j = 0; j < 16; ++j) append_le16(b, static_cast<std::uint16_t>(seed + j));
}
// One record holding one tile at `addr`, for lamp `number`; `next` non-zero says more follow.
inline Bytes one_tile_record(std::int16_t number, std::uint32_t next, std::uint16_t addr) {
    Bytes b;
    put_head(b, 1, number, 12, next);
    put_tile(b, addr, 0);
    return b;
}

}  // namespace lamps_test
