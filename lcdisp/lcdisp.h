// The lamp display engine: graphics start-up and shut-down, lamp regions held as
// chains of 16x16-pixel tiles and switched in the intensity plane, region growing,
// tile extraction, the mask file and the scene loader that puts a whole scene on screen.
#pragma once

#include <cstdint>

#include "platform/graphics.h"

// The tile grid: 16x16-pixel tiles, two plane bytes wide, over the whole screen.
constexpr int kTileSize = 16;
constexpr int kTileRowBytes = kRowBytes * kTileSize;  // from one row of tiles to the next
// The address of the grid's last tile, bottom right: the highest a tile may have.
constexpr int kLastTileAddr = kTileRowBytes * (kScreenHeight / kTileSize - 1) + 2 * (kRowBytes / 2 - 1);
// The most tiles one lamp region may have; tile extraction fails for a region that needs
// more, and a mask file's node that claims more is refused.
constexpr int kMaxTilesPerLamp = 199;

// One 16x16 tile of a lamp region. Row j covers the plane bytes addr + kRowBytes*j and
// addr + kRowBytes*j + 1; mask[j] is that byte pair read as a little-endian word.
struct MaskData {
    std::uint16_t addr;
    std::uint16_t mask[kTileSize];
};

// One lamp region: its tiles and its lamp number, linked into the mask chain.
// Deleting a node releases its tiles and every node after it.
class MaskInfo {
public:
    std::int16_t size;    // tiles in mask
    std::int16_t number;  // lamp number
    MaskData* mask;       // owned, `size` entries
    MaskInfo* next;       // owned rest of the chain

    MaskInfo();
    ~MaskInfo();
    MaskInfo(const MaskInfo&) = delete;
    MaskInfo& operator=(const MaskInfo&) = delete;
};

// One pending row visit of region growing.
struct LineStack {
    std::int16_t line;       // a row that has just changed
    std::int16_t direction;  // > 0: go on to the row above; otherwise the row below
};

// Display start-up and shut-down.
void InitializeGraphics();
void Terminate();

// Lamp switching in plane 3 of the active page.
void MaskOn(const MaskInfo* m);
void MaskOff(const MaskInfo* m);
void MaskOnByNumber(const MaskInfo* chain, std::int16_t num);
void MaskOffByNumber(const MaskInfo* chain, std::int16_t num);
void MaskAllOff(const MaskInfo* chain);

// Region growing over a work plane `ope` and a read-only source plane `src`.
int ByteExtensionRight(std::uint8_t& ope, const std::uint8_t& src);
int ByteExtensionLeft(std::uint8_t& ope, const std::uint8_t& src);
int LineExtension(std::uint8_t* ope, const std::uint8_t* src);
int UDExtension(std::uint8_t* ope, const std::uint8_t* src, const std::uint8_t* last);
void PlaneExtension(std::uint8_t* ope, const std::uint8_t* src, int startline);

// Tile extraction: cuts the set pixels of a plane buffer into a new node (and clears
// the plane), or returns null after printing why.
MaskInfo* BufferToMask(std::uint8_t* bbuf);

// The mask file.
int SaveMask(const MaskInfo* chain, const char* filename);
MaskInfo* LoadMask(const char* filename);

// The scene loader: opens graphics, draws <filename>.mag, loads or builds the lamps
// and shows the scene with every lamp dark. Returns the chain, or null.
MaskInfo* Mask(const char* filename);
