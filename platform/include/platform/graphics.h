// The graphic screen the programs draw on: two pages of four 32000-byte planes,
// a 16-entry palette of 4-bit components, an active page (drawing and direct plane
// access) and a visual page (what is shown). The calls keep the names and the
// meaning the programs were written against.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/byte_order.h"

// A linked-in display driver. Registering it means no driver file is ever read.
struct BgiDriver {
    const char* name;
};
extern const BgiDriver PC98_driver;

// Result codes of graphresult(); negative values are errors.
enum GraphResult : int {
    grOk = 0,
    grNoInitGraph = -1,
    grNotDetected = -2,
    grInvalidDriver = -4,
    grInvalidMode = -10,
};

// The screen's geometry, named once here; everything else is derived from it.
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 400;
constexpr int kRowBytes = kScreenWidth / 8;            // 8 pixels a byte, bit 7 the leftmost
constexpr int kPlaneBytes = kRowBytes * kScreenHeight;  // 32000
constexpr int kPlaneCount = 4;  // colour index bit k lives in plane k; plane 3 = intensity
constexpr int kPageCount = 2;

// Returns a negative error code, or the driver number (>= 0) on success.
int registerbgidriver(const BgiDriver& driver);
// Opens the graphics mode. *graphdriver == 0 asks for detection. The outcome is read
// with graphresult(); on failure grapherrormsg() gives the backend's reason.
void initgraph(int* graphdriver, int* graphmode, const char* pathtodriver);
// Result of the last graphics operation; reading it resets it to grOk.
int graphresult();
const char* grapherrormsg(int errorcode);
void setactivepage(int page);
void setvisualpage(int page);
// Sets every pixel of the active page to colour index 0; the other page is untouched.
void cleardevice();
void closegraph();
// An index outside 0..15 is ignored; components are clamped to 0..15.
void setrgbpalette(int index, int red, int green, int blue);

// Direct access to plane k (0..3) of the active page: kPlaneBytes bytes, row 0 first,
// bit 7 of each byte the leftmost pixel. When the active page is also the visual page,
// writes are shown with the next frame a window presents, inside the next call that
// waits or polls (kbhit, getch, delay, the timer's stop call). The pointer stays valid
// for the whole run (in a tool or test, until the next fresh machine); it follows the
// page only by being asked for again after setactivepage().
std::uint8_t* graphics_plane(int plane);

// 16-bit plane words are little-endian: the low byte is the left eight pixels.
inline std::uint16_t read_plane_word(const std::uint8_t* at) { return byte_order::load_le16(at); }
inline void write_plane_word(std::uint8_t* at, std::uint16_t word) {
    byte_order::store_le16(at, word);
}
