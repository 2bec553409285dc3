// The mask file <base>.msk: the finished mask chain kept on disk so that later starts
// read the tiles instead of growing the regions again. One record per node, head of
// the chain first: a 12-byte head (size, number, mask, next) and 34-byte tiles, all
// little-endian; the record whose `next` is zero is the last.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "lcdisp/lcdisp.h"
#include "lcdisp/mask_format.h"
#include "platform/conio.h"
#include "platform/files.h"

namespace {

using namespace mask_format;

// The file's bytes for a chain, appended to `out`; false when a node holds more tiles
// than any reader takes.
bool encode_records(const MaskInfo* chain, std::vector<std::uint8_t>& out) {
    std::uint32_t offset = 0;  // of the record being written, within the file
    std::uint8_t head[kHeadBytes];
    std::uint8_t tile[kTileBytes];
    for (const MaskInfo* m = chain; m != nullptr; m = m->next) {
        // A record's count must match the tiles that follow it, so a node without a
        // tile array is written as an empty record; one larger than any reader takes
        // is not written at all.
        if (m->size > kMaxTiles) return false;
        const int tiles = (m->mask != nullptr && m->size > 0) ? m->size : 0;
        const std::uint32_t length = kHeadBytes + kTileBytes * static_cast<std::uint32_t>(tiles);
        // The format wants addresses here; we store where the tiles and the next
        // record lie in the file, which are never zero.
        const std::uint32_t mask_field = offset + kHeadBytes;
        const std::uint32_t next_field = m->next != nullptr ? offset + length : 0;
        byte_order::store_le16(head + 0, static_cast<std::uint16_t>(tiles));
        byte_order::store_le16(head + 2, static_cast<std::uint16_t>(m->number));
        byte_order::store_le32(head + 4, mask_field != 0 ? mask_field : 1);
        byte_order::store_le32(head + 8, m->next != nullptr && next_field == 0 ? 1 : next_field);
        out.insert(out.end(), head, head + kHeadBytes);
        for (int i = 0; i < tiles; ++i) {
            encode_tile(m->mask[i], tile);
            out.insert(out.end(), tile, tile + kTileBytes);
        }
        offset += length;
    }
    return true;
}

}  // namespace

namespace mask_format {

MaskError parse_record(std::span<const std::uint8_t> file, std::size_t at, MaskRecord& record) {
    record = MaskRecord{};
    record.at = at;
    if (at > file.size() || file.size() - at < static_cast<std::size_t>(kHeadBytes)) return MaskError::head_cut_short;
    const std::uint8_t* head = file.data() + at;
    record.size = static_cast<std::int16_t>(byte_order::load_le16(head + 0));
    record.number = static_cast<std::int16_t>(byte_order::load_le16(head + 2));
    record.mask = byte_order::load_le32(head + 4);
    record.next = byte_order::load_le32(head + 8);
    // A count the format cannot hold would read past the record or let a node larger
    // than tile extraction ever makes into the chain.
    if (record.size < 0 || record.size > kMaxTiles) return MaskError::bad_tile_count;
    // The writer stores a non-zero value here in every record, as an address always was:
    // zeros are a file that was never written whole (a cut-short or zeroed tail, a file
    // of zeros), not a record.
    if (record.mask == 0) return MaskError::no_tile_array;
    const std::size_t tiles_at = at + kHeadBytes;
    for (int i = 0; i < record.size; ++i) {
        const std::size_t tile_at = tiles_at + kTileBytes * static_cast<std::size_t>(i);
        if (file.size() - tile_at < static_cast<std::size_t>(kTileBytes)) {
            record.bad_tile = i;
            return MaskError::tiles_cut_short;
        }
        record.tiles = file.subspan(tiles_at, kTileBytes * static_cast<std::size_t>(i + 1));
        // No tile from a file may ever write outside the plane.
        if (byte_order::load_le16(file.data() + tile_at) > kMaxTileAddr) {
            record.bad_tile = i;
            return MaskError::tile_outside;
        }
        // Tile extraction keeps only tiles with a lamp pixel in them.
        const std::uint8_t* rows = file.data() + tile_at + 2;
        if (std::all_of(rows, rows + kTileBytes - 2, [](std::uint8_t b) { return b == 0; })) {
            record.bad_tile = i;
            return MaskError::empty_tile;
        }
    }
    return MaskError::none;
}

std::unique_ptr<MaskInfo> parse_mask_file(std::span<const std::uint8_t> file, MaskError& error) {
    // Owns everything read so far; released whole on any failure.
    std::unique_ptr<MaskInfo> chain;
    MaskRecord record;
    for (std::size_t at = 0;; at = record.end()) {
        error = parse_record(file, at, record);
        if (error != MaskError::none) return nullptr;
        std::unique_ptr<MaskInfo> p(new (std::nothrow) MaskInfo);
        if (p) p->mask = new (std::nothrow) MaskData[static_cast<std::size_t>(record.size)];
        if (!p || p->mask == nullptr) {
            error = MaskError::no_memory;
            return nullptr;
        }
        p->size = record.size;
        p->number = record.number;
        for (int i = 0; i < record.size; ++i) decode_tile(record.tiles.data() + kTileBytes * i, p->mask[i]);
        p->next = chain.release();
        chain = std::move(p);
        if (record.last()) return chain;
    }
}

}  // namespace mask_format

int SaveMask(const MaskInfo* chain, const char* filename) {
    if (chain == nullptr) return 0;

    // The file is replaced only once every byte is on the disk: a full disk, a crash, a
    // kill, a power cut or a second program saving at the same time leaves the old file,
    // none, or one whole new file, never a mixture.
    std::vector<std::uint8_t> bytes;
    bool encoded = false;
    try {
        encoded = encode_records(chain, bytes);
    } catch (const std::bad_alloc&) {
    }
    if (encoded) {
        switch (pc98::replace_file(filename, bytes)) {
            case pc98::ReplaceStatus::ok:
                return 0;
            case pc98::ReplaceStatus::cannot_open:
                cprintf("File '%s' cannot open as write\n", filename);
                return -1;
            case pc98::ReplaceStatus::untrusted_link:  // another user's link in a shared folder
            case pc98::ReplaceStatus::write_failed:
                break;
        }
    }
    cprintf("File '%s' cannot be written\n", filename);
    return -1;
}

MaskInfo* LoadMask(const char* filename) {
    // Anything but a regular file here (a folder, a device) cannot be read as one. Only
    // the chain's records are parsed; a longer file's tail is never read.
    std::vector<std::uint8_t> bytes;
    bool complete = false;
    try {
        if (pc98::read_regular_file_start(filename, kMaxFileBytes, bytes, complete) != pc98::ReadStatus::ok) {
            cprintf("File '%s' cannot open as read\n", filename);
            return nullptr;
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    MaskError error = MaskError::none;
    return parse_mask_file(bytes, error).release();
}
