// Region growing: turns a seed pixel in the work plane into the whole 4-connected
// region of set source-plane pixels around it, a byte (eight pixels) at a time.
// Horizontal growth closes one row, vertical growth carries a row into its neighbour,
// and one driver repeats the two with a small stack of rows still to visit.
//
// The driver runs in two forms. PlaneExtension takes any work plane and visits whole
// rows. Growing a seed in a clear plane (grow_region_in_clear_plane) knows more: every row
// is closed after each visit, so a visit only has to look at the bytes of its row that
// changed since the visit was queued, a row needs closing only when a new pixel has an
// unset source pixel beside it, and closing looks only at the bytes around the new
// pixels. A lamp then costs in proportion to its own size, not to the plane's.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "lcdisp/lcdisp.h"
#include "lcdisp/scene_build.h"

namespace {

constexpr int kLastRow = kScreenHeight - 1;
constexpr int kStackEntries = 50;

// Bytes first..last of one row, inclusive; empty while first > last. Plain data, so
// that the overflow set below costs nothing to set up.
struct ByteSpan {
    std::int8_t first, last;

    bool empty() const { return first > last; }
    void add(int i) {
        if (i < first) first = static_cast<std::int8_t>(i);
        if (i > last) last = static_cast<std::int8_t>(i);
    }
    void add(ByteSpan other) {
        if (other.first < first) first = other.first;
        if (other.last > last) last = other.last;
    }
};
constexpr ByteSpan kNoBytes{kRowBytes, -1};
static_assert(std::endian::native == std::endian::little, "row bytes are found in words by little-endian order");
constexpr ByteSpan kWholeRow{0, kRowBytes - 1};

// Growth inside one byte, without a loop over its pixels. Right is towards bit 0:
// each step lets the pixels reached so far move over as far again, through pixels
// that are source pixels or already set (a set work pixel passes growth on whether
// or not it is a source pixel). Left is towards bit 7, where one addition does it:
// the carry of `passable + ope` runs from each set pixel through the passable run
// above it, and the bits it flips are that run.
std::uint8_t spread_right(std::uint8_t ope, std::uint8_t src) {
    unsigned reached = ope, passable = static_cast<unsigned>(src | ope);
    reached |= (reached >> 1) & passable;
    passable &= passable >> 1;
    reached |= (reached >> 2) & passable;
    passable &= passable >> 2;
    reached |= (reached >> 4) & passable;
    return static_cast<std::uint8_t>(reached);
}

std::uint8_t spread_left(std::uint8_t ope, std::uint8_t src) {
    const unsigned passable = static_cast<unsigned>(src | ope);
    return static_cast<std::uint8_t>(ope | (((passable + ope) ^ passable) & passable));
}

// Whether pixels gained in one word of a row could widen the row: a gained pixel with
// a source pixel beside it that is not set yet, or one at either end of the word
// (its neighbour lies in the next word). Otherwise a closed row stays closed.
bool may_widen(std::uint64_t gained, std::uint64_t ope, std::uint64_t src) {
    constexpr std::uint64_t kFirstPixels = 0x8080808080808080ULL;  // bit 7 of each byte
    constexpr std::uint64_t kLastPixels = 0x0101010101010101ULL;   // bit 0 of each byte
    // Little-endian words: byte j in bits 8j..8j+7, so the pixel after bit 0 of byte j
    // is bit 7 of byte j + 1, fifteen bits up, and the one before bit 7 of byte j is
    // fifteen bits down.
    const std::uint64_t right = ((gained & ~kLastPixels) >> 1) | ((gained & kLastPixels) << 15);
    const std::uint64_t left = ((gained & ~kFirstPixels) << 1) | ((gained & kFirstPixels) >> 15);
    const std::uint64_t word_ends = (std::uint64_t{1} << 7) | (std::uint64_t{1} << 56);
    return ((right | left) & src & ~ope) != 0 || (gained & word_ends) != 0;
}

// Vertical growth over the bytes `from` of `last` (whole 64-bit words, since taking
// more of `last` than asked only ever adds region pixels): the same AND and OR per
// byte as UDExtension. `changed` gets the bytes of `ope` that gained pixels, `widen`
// whether closing the row could add more. Always inlined: in the driver's loop a call
// would cost a fifth of a visit.
[[gnu::always_inline]] inline bool grow_row_from(std::uint8_t* ope, const std::uint8_t* src,
                                                 const std::uint8_t* last, ByteSpan from, ByteSpan& changed,
                                                 bool& widen) {
    for (int i = from.first & ~7; i <= from.last; i += 8) {
        std::uint64_t o, s, l;
        std::memcpy(&o, ope + i, 8);
        std::memcpy(&s, src + i, 8);
        std::memcpy(&l, last + i, 8);
        const std::uint64_t gained = s & l & ~o;
        if (gained != 0) {
            // Byte k of the row is byte k % 8 of its little-endian word.
            changed.add(i + std::countr_zero(gained) / 8);
            changed.add(i + (63 - std::countl_zero(gained)) / 8);
            o |= gained;
            std::memcpy(ope + i, &o, 8);
            widen = widen || may_widen(gained, o, s);
        }
    }
    return !changed.empty();
}

// Horizontal growth from new pixels in the bytes `grown` of a row that was closed
// before they came (for the whole row, this is LineExtension on any row). Pass 1 goes
// right from the first grown byte and stops after the last one as soon as nothing
// carries into the next byte; pass 2 goes left from where pass 1 stopped, the same
// way. Beyond those points the row was closed and nothing reaches it. `changed` gets
// the bytes that changed.
bool close_row(std::uint8_t* ope, const std::uint8_t* src, ByteSpan grown, ByteSpan& changed) {
    int f = grown.first > 0 ? ope[grown.first - 1] & 0x01 : 0;
    int i = grown.first;
    for (; i < kRowBytes; ++i) {
        std::uint8_t o = ope[i];
        const std::uint8_t s = src[i];
        const bool carried = f && !(o & 0x80) && (s & 0x80);
        if (i > grown.last && !carried) break;
        if (o != s) {
            if (carried) o = static_cast<std::uint8_t>(o | 0x80);
            o = spread_right(o, s);
            if (o != ope[i]) {
                ope[i] = o;
                changed.add(i);
            }
        }
        f = o & 0x01;
    }
    const int end = i - 1;
    f = end < kRowBytes - 1 ? (ope[end + 1] >> 7) & 0x01 : 0;
    for (i = end; i >= 0; --i) {
        std::uint8_t o = ope[i];
        const std::uint8_t s = src[i];
        const bool carried = f && !(o & 0x01) && (s & 0x01);
        if (i < grown.first && !carried) break;
        if (o != s) {
            if (carried) o = static_cast<std::uint8_t>(o | 0x01);
            o = spread_left(o, s);
            if (o != ope[i]) {
                ope[i] = o;
                changed.add(i);
            }
        }
        f = (o >> 7) & 0x01;
    }
    return !changed.empty();
}

// One pending row visit, with the bytes of its row that changed when it was queued.
struct Visit {
    LineStack entry;
    ByteSpan span;
};

// Rows whose visit did not fit on the stack, one per row and direction, with the union
// of their spans. A visit only ever reads the current state of its row, which only
// grows, so one entry per (row, direction) does all that two separate pushes would.
class OverflowRows {
public:
    void add(int line, int direction, ByteSpan span) {
        const int side = direction > 0 ? 1 : 0;
        std::uint64_t& word = bits_[side][static_cast<unsigned>(line) / 64];
        const std::uint64_t bit = std::uint64_t{1} << (static_cast<unsigned>(line) % 64);
        ByteSpan& kept = spans_[side][static_cast<unsigned>(line)];
        if ((word & bit) == 0) {
            word |= bit;
            kept = span;
            ++count_;
        } else {
            kept.add(span);
        }
    }
    bool empty() const { return count_ == 0; }
    // Removes one remembered visit; only called when not empty.
    Visit take() {
        for (int side = 0; side < 2; ++side) {
            auto& words = bits_[side];
            for (std::size_t i = 0; i < words.size(); ++i) {
                if (words[i] != 0) {
                    const int line = static_cast<int>(i) * 64 + std::countr_zero(words[i]);
                    words[i] &= words[i] - 1;
                    --count_;
                    return Visit{{static_cast<std::int16_t>(line), static_cast<std::int16_t>(side == 0 ? -1 : 1)},
                                 spans_[side][static_cast<unsigned>(line)]};
                }
            }
        }
        return Visit{{0, 1}, kNoBytes};  // not reached while count_ is kept right
    }

private:
    std::array<std::array<std::uint64_t, 7>, 2> bits_{};  // 448 bits for rows 0..399; [0] down, [1] up
    std::array<std::array<ByteSpan, kLastRow + 1>, 2> spans_;  // read only where a bit is set
    int count_ = 0;
};

// The fixed stack of pending row visits; a push that finds it full goes to the
// overflow set instead, and the set refills the stack when it runs dry.
class PendingRows {
public:
    void push(const Visit& visit) {
        if (sp_ < kStackEntries) {
            stack_[sp_] = visit;
            ++sp_;
        } else {
            overflow_.add(visit.entry.line, visit.entry.direction, visit.span);
        }
    }
    void push(int line, int direction, ByteSpan span) {
        push(Visit{{static_cast<std::int16_t>(line), static_cast<std::int16_t>(direction)}, span});
    }
    // Whether a push now would land on the stack (and be the next pop).
    bool has_room() const { return sp_ < kStackEntries; }
    bool pop(Visit& visit) {
        if (sp_ == 0) {
            if (overflow_.empty()) return false;
            visit = overflow_.take();
            return true;
        }
        visit = stack_[--sp_];
        return true;
    }

private:
    std::array<Visit, kStackEntries> stack_;
    int sp_ = 0;
    OverflowRows overflow_;
};

// The driver: a visit grows the next row (up for direction > 0, else down) from its
// row; a row that gained pixels is closed and queued to go on the same way, and, when
// closing widened it, queued first to turn back towards the row it came from. A visit
// that would be pushed and at once popped again is simply taken next.
template <class Growth>
void drive(Growth& growth, int startline, ByteSpan start) {
    PendingRows pending;
    pending.push(startline, 1, start);
    pending.push(startline, -1, start);
    Visit visit;
    bool more = pending.pop(visit);
    while (more) {
        const int direction = visit.entry.direction > 0 ? 1 : -1;
        const int line = visit.entry.line - direction;
        ByteSpan grown = kNoBytes;
        if (line < 0 || line > kLastRow || !growth.grow_from(line, visit.entry.line, visit.span, grown)) {
            more = pending.pop(visit);
            continue;
        }
        ByteSpan widened = kNoBytes;
        const bool wider = growth.close(line, grown, widened);
        grown.add(widened);
        const Visit onwards{{static_cast<std::int16_t>(line), static_cast<std::int16_t>(direction)}, grown};
        if (!wider && pending.has_room()) {
            visit = onwards;  // pushed and popped again at once: go straight on
            continue;
        }
        pending.push(onwards);
        if (wider) pending.push({{static_cast<std::int16_t>(line), static_cast<std::int16_t>(-direction)}, widened});
        more = pending.pop(visit);
    }
}

// PlaneExtension's growth: whole rows, any work plane.
struct WholeRows {
    std::uint8_t* ope;
    const std::uint8_t* src;

    bool grow_from(int line, int from, ByteSpan, ByteSpan& grown) {
        grown = kWholeRow;
        return UDExtension(ope + line * kRowBytes, src + line * kRowBytes, ope + from * kRowBytes) == 1;
    }
    bool close(int line, ByteSpan, ByteSpan& widened) {
        widened = kWholeRow;
        return LineExtension(ope + line * kRowBytes, src + line * kRowBytes) == 1;
    }
};

// Growth from one seed in a clear plane: only the bytes that changed are looked at,
// a row is closed only when its new pixels could widen it, and the bounds of every
// change are kept for the tile cutting.
struct RegionInClearPlane {
    std::uint8_t* ope;
    const std::uint8_t* src;
    RegionBounds bounds;
    bool widen = false;  // from the last grow_from

    void include(int line, ByteSpan span) {
        if (line < bounds.top) bounds.top = line;
        if (line > bounds.bottom) bounds.bottom = line;
        if (span.first < bounds.left) bounds.left = span.first;
        if (span.last > bounds.right) bounds.right = span.last;
    }
    bool grow_from(int line, int from, ByteSpan span, ByteSpan& grown) {
        widen = false;
        if (!grow_row_from(ope + line * kRowBytes, src + line * kRowBytes, ope + from * kRowBytes, span, grown,
                           widen))
            return false;
        include(line, grown);
        return true;
    }
    bool close(int line, ByteSpan grown, ByteSpan& widened) {
        if (!widen || !close_row(ope + line * kRowBytes, src + line * kRowBytes, grown, widened)) return false;
        include(line, widened);
        return true;
    }
};

}  // namespace

int ByteExtensionRight(std::uint8_t& ope, const std::uint8_t& src) {
    const std::uint8_t grown = spread_right(ope, src);
    const int changed = grown != ope ? 1 : 0;
    ope = grown;
    return changed;
}

int ByteExtensionLeft(std::uint8_t& ope, const std::uint8_t& src) {
    const std::uint8_t grown = spread_left(ope, src);
    const int changed = grown != ope ? 1 : 0;
    ope = grown;
    return changed;
}

int LineExtension(std::uint8_t* ope, const std::uint8_t* src) {
    ByteSpan changed = kNoBytes;
    return close_row(ope, src, kWholeRow, changed) ? 1 : 0;
}

int UDExtension(std::uint8_t* ope, const std::uint8_t* src, const std::uint8_t* last) {
    ByteSpan changed = kNoBytes;
    bool widen = false;
    return grow_row_from(ope, src, last, kWholeRow, changed, widen) ? 1 : 0;
}

void PlaneExtension(std::uint8_t* ope, const std::uint8_t* src, int startline) {
    if (startline < 0 || startline > kLastRow) return;
    WholeRows growth{ope, src};
    drive(growth, startline, kWholeRow);
}

RegionBounds grow_region_in_clear_plane(std::uint8_t* dest, const std::uint8_t* src, int x, int y) {
    std::uint8_t* row = dest + kRowBytes * y;
    const int byte = x / 8;
    row[byte] = static_cast<std::uint8_t>(0x80 >> (x % 8));
    RegionInClearPlane growth{dest, src, RegionBounds{y, y, byte, byte}};
    // The seed's row is empty but for the seed, so closing it from the seed's byte
    // is the whole row's LineExtension.
    ByteSpan start{static_cast<std::int8_t>(byte), static_cast<std::int8_t>(byte)};
    ByteSpan widened = kNoBytes;
    if (close_row(row, src + kRowBytes * y, start, widened)) start.add(widened);
    growth.include(y, start);
    drive(growth, y, start);
    return growth.bounds;
}
