// Region growing: turns a seed pixel in the work plane into the whole 4-connected
// region of set source-plane pixels around it, a byte (eight pixels) at a time.
// Horizontal growth closes one row, vertical growth carries a row into its neighbour,
// and PlaneExtension drives the two with a small stack of rows still to visit.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "lcdisp/lcdisp.h"

namespace {

constexpr int kRowBytes = 80;
constexpr int kLastRow = 399;
constexpr int kStackEntries = 50;

// Rows whose visit did not fit on the stack, one bit per row and direction. A visit
// only ever reads the current state of its row, which only grows, so one bit per
// (row, direction) keeps everything two separate overflowing pushes would have done.
class OverflowRows {
public:
    void add(int line, int direction) {
        auto& words = direction > 0 ? up_ : down_;
        std::uint64_t& word = words[static_cast<unsigned>(line) / 64];
        const std::uint64_t bit = std::uint64_t{1} << (static_cast<unsigned>(line) % 64);
        if ((word & bit) == 0) {
            word |= bit;
            ++count_;
        }
    }
    bool empty() const { return count_ == 0; }
    // Removes one remembered visit; only called when not empty.
    LineStack take() {
        for (int pass = 0; pass < 2; ++pass) {
            auto& words = pass == 0 ? down_ : up_;
            for (std::size_t i = 0; i < words.size(); ++i) {
                if (words[i] != 0) {
                    const int b = std::countr_zero(words[i]);
                    words[i] &= words[i] - 1;
                    --count_;
                    return LineStack{static_cast<std::int16_t>(i * 64 + b),
                                     static_cast<std::int16_t>(pass == 0 ? -1 : 1)};
                }
            }
        }
        return LineStack{0, 1};  // not reached while count_ is kept right
    }

private:
    std::array<std::uint64_t, 7> up_{};    // 448 bits for rows 0..399
    std::array<std::uint64_t, 7> down_{};
    int count_ = 0;
};

// The fixed stack of pending row visits; a push that finds it full goes to the
// overflow set instead, and the set refills the stack when it runs dry.
class PendingRows {
public:
    void push(int line, int direction) {
        if (sp_ < kStackEntries) {
            stack_[sp_].line = static_cast<std::int16_t>(line);
            stack_[sp_].direction = static_cast<std::int16_t>(direction);
            ++sp_;
        } else {
            overflow_.add(line, direction);
        }
    }
    bool pop(LineStack& entry) {
        if (sp_ == 0) {
            if (overflow_.empty()) return false;
            entry = overflow_.take();
            return true;
        }
        entry = stack_[--sp_];
        return true;
    }

private:
    std::array<LineStack, kStackEntries> stack_;
    int sp_ = 0;
    OverflowRows overflow_;
};

}  // namespace

int ByteExtensionRight(std::uint8_t& ope, const std::uint8_t& src) {
    const std::uint8_t oo = ope;
    int f = 0;
    for (unsigned t = 0x80; t != 0; t >>= 1) {
        if (f && (src & t)) ope = static_cast<std::uint8_t>(ope | t);
        f = (ope & t) ? 1 : 0;
    }
    return ope != oo ? 1 : 0;
}

int ByteExtensionLeft(std::uint8_t& ope, const std::uint8_t& src) {
    const std::uint8_t oo = ope;
    int f = 0;
    for (unsigned t = 0x01; t <= 0x80; t <<= 1) {
        if (f && (src & t)) ope = static_cast<std::uint8_t>(ope | t);
        f = (ope & t) ? 1 : 0;
    }
    return ope != oo ? 1 : 0;
}

int LineExtension(std::uint8_t* ope, const std::uint8_t* src) {
    int fh = 0;
    int f = 0;
    for (int i = 0; i < kRowBytes; ++i) {
        if (ope[i] == src[i]) {
            f = ope[i] & 0x01;
            continue;
        }
        if (f && !(ope[i] & 0x80) && (src[i] & 0x80)) {
            ope[i] = static_cast<std::uint8_t>(ope[i] | 0x80);
            fh = 1;
        }
        if (ope[i] != 0 && ByteExtensionRight(ope[i], src[i])) fh = 1;
        f = ope[i] & 0x01;
    }
    f = 0;
    for (int i = kRowBytes - 1; i >= 0; --i) {
        if (ope[i] == src[i]) {
            f = (ope[i] >> 7) & 0x01;
            continue;
        }
        if (f && !(ope[i] & 0x01) && (src[i] & 0x01)) {
            ope[i] = static_cast<std::uint8_t>(ope[i] | 0x01);
            fh = 1;
        }
        if (ope[i] != 0 && ByteExtensionLeft(ope[i], src[i])) fh = 1;
        f = (ope[i] >> 7) & 0x01;
    }
    return fh;
}

int UDExtension(std::uint8_t* ope, const std::uint8_t* src, const std::uint8_t* last) {
    // Eight bytes at a time: the same AND and OR per byte, on whole 64-bit words.
    std::uint64_t changed = 0;
    for (int i = 0; i < kRowBytes; i += 8) {
        std::uint64_t o, s, l;
        std::memcpy(&o, ope + i, 8);
        std::memcpy(&s, src + i, 8);
        std::memcpy(&l, last + i, 8);
        const std::uint64_t t = s & l;
        if ((o & t) != t) {
            changed = 1;
            o |= t;
            std::memcpy(ope + i, &o, 8);
        }
    }
    return changed ? 1 : 0;
}

void PlaneExtension(std::uint8_t* ope, const std::uint8_t* src, int startline) {
    if (startline < 0 || startline > kLastRow) return;
    PendingRows pending;
    pending.push(startline, 1);
    pending.push(startline, -1);
    LineStack entry;
    while (pending.pop(entry)) {
        const int line = entry.line;
        if (entry.direction > 0) {
            if (line <= 0) continue;
            std::uint8_t* row = ope + (line - 1) * kRowBytes;
            const std::uint8_t* srow = src + (line - 1) * kRowBytes;
            if (UDExtension(row, srow, ope + line * kRowBytes) == 1) {
                pending.push(line - 1, 1);
                if (LineExtension(row, srow) == 1) pending.push(line - 1, -1);
            }
        } else {
            if (line >= kLastRow) continue;
            std::uint8_t* row = ope + (line + 1) * kRowBytes;
            const std::uint8_t* srow = src + (line + 1) * kRowBytes;
            if (UDExtension(row, srow, ope + line * kRowBytes) == 1) {
                pending.push(line + 1, -1);
                if (LineExtension(row, srow) == 1) pending.push(line + 1, 1);
            }
        }
    }
}
