// Change finding for a display's frames. A band of a plane is 1280 contiguous bytes, so
// one memcmp per band and plane settles the common case (nothing changed there) at
// memory speed; only a band that differs is walked row by row for its columns.
#include "shown_frame.h"

#include <cstring>

namespace pc98 {
namespace {

constexpr int kBandBytes = kBandRows * kRowBytes;

}  // namespace

bool ShownFrame::update(const Page& page, const TextScreen& text, bool everything, FrameChanges& planes,
                        FrameChanges& text_cells) {
    planes = {};
    text_cells = {};
    if (everything) {
        page_ = page;
        for (int row = 0; row < TextScreen::kRows; ++row)
            for (int c = 0; c < TextScreen::kColumns; ++c) cells_[row][c] = text.cell(row, c);
        text_version_ = text.version();
        for (int row = 0; row < kScreenHeight; ++row) {
            planes.add(row, 0, kRowBytes - 1);
            text_cells.add(row, 0, kRowBytes - 1);
        }
        return true;
    }
    compare_planes(page, planes);
    // The text screen counts its own changes: its cells are compared only after one.
    if (text.version() != text_version_) compare_text(text, text_cells);
    return !planes.empty() || !text_cells.empty();
}

void ShownFrame::compare_planes(const Page& page, FrameChanges& changes) {
    for (int band = 0; band < kBands; ++band) {
        for (int k = 0; k < kPlaneCount; ++k) {
            const std::uint8_t* now = page[k].data() + band * kBandBytes;
            std::uint8_t* was = page_[k].data() + band * kBandBytes;
            if (std::memcmp(now, was, kBandBytes) == 0) continue;
            for (int row = 0; row < kBandRows; ++row) {
                const std::uint8_t* a = now + row * kRowBytes;
                const std::uint8_t* b = was + row * kRowBytes;
                int left = 0;
                while (left < kRowBytes && a[left] == b[left]) ++left;
                if (left == kRowBytes) continue;
                int right = kRowBytes - 1;
                while (a[right] == b[right]) --right;
                changes.add(band * kBandRows + row, left, right);
            }
            std::memcpy(was, now, kBandBytes);
        }
    }
}

void ShownFrame::compare_text(const TextScreen& text, FrameChanges& changes) {
    text_version_ = text.version();
    for (int row = 0; row < TextScreen::kRows; ++row) {
        for (int c = 0; c < TextScreen::kColumns; ++c) {
            const TextScreen::Cell& cell = text.cell(row, c);
            TextScreen::Cell& was = cells_[row][c];
            if (cell.code == was.code && cell.right_half == was.right_half) continue;
            was = cell;
            // A double-byte character spans its cell and the next one.
            const int first = c > 0 ? c - 1 : 0, last = c + 1 < kRowBytes ? c + 1 : c;
            for (int y = row * kBandRows; y < (row + 1) * kBandRows; ++y) changes.add(y, first, last);
        }
    }
}

}  // namespace pc98
