// The mask file <base>.msk: the finished mask chain kept on disk so that later starts
// read the tiles instead of growing the regions again. One record per node, head of
// the chain first: a 12-byte head (size, number, mask, next) and 34-byte tiles, all
// little-endian; the record whose `next` is zero is the last.
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "lcdisp/lcdisp.h"
#include "lcdisp/mask_format.h"
#include "platform/conio.h"
#include "platform/files.h"

namespace {

using namespace mask_format;

bool read_exactly(std::FILE* f, std::uint8_t* buffer, std::size_t bytes) {
    return std::fread(buffer, 1, bytes, f) == bytes;
}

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
            case pc98::ReplaceStatus::write_failed:
                break;
        }
    }
    cprintf("File '%s' cannot be written\n", filename);
    return -1;
}

MaskInfo* LoadMask(const char* filename) {
    // Anything but a regular file here (a folder, a device) cannot be read as one.
    pc98::File f = pc98::open_regular_file(filename).file;
    if (!f) {
        cprintf("File '%s' cannot open as read\n", filename);
        return nullptr;
    }

    // Owns everything read so far; released whole on any failure.
    std::unique_ptr<MaskInfo> ch;
    std::uint8_t head[kHeadBytes];
    std::array<std::uint8_t, kTileBytes * kMaxTiles> tiles_bytes;
    for (;;) {
        std::unique_ptr<MaskInfo> p(new (std::nothrow) MaskInfo);
        if (!p) return nullptr;
        if (!read_exactly(f.get(), head, kHeadBytes)) return nullptr;
        const auto size = static_cast<std::int16_t>(byte_order::load_le16(head + 0));
        const bool more = byte_order::load_le32(head + 8) != 0;
        // A count the format cannot hold would read past the record or let a node
        // larger than tile extraction ever makes into the chain.
        if (size < 0 || size > kMaxTiles) return nullptr;
        p->size = size;
        p->number = static_cast<std::int16_t>(byte_order::load_le16(head + 2));
        p->mask = new (std::nothrow) MaskData[static_cast<std::size_t>(size)];
        if (p->mask == nullptr) return nullptr;
        if (!read_exactly(f.get(), tiles_bytes.data(), kTileBytes * static_cast<std::size_t>(size))) {
            return nullptr;
        }
        for (int i = 0; i < size; ++i) {
            decode_tile(tiles_bytes.data() + kTileBytes * i, p->mask[i]);
            // No tile from a file may ever write outside the plane.
            if (p->mask[i].addr > kMaxTileAddr) return nullptr;
        }
        p->next = ch.release();
        ch = std::move(p);
        if (!more) return ch.release();
    }
}
