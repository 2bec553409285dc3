#include "room/terminal_qr.h"

#include <qrencode.h>

#include <memory>

namespace room {

std::string terminal_qr(const std::string& text) {
    const std::unique_ptr<QRcode, void (*)(QRcode*)> code(QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1),
                                                          QRcode_free);
    if (!code) return {};
    constexpr int quiet = 2;
    const int width = code->width;
    const auto dark = [&](int x, int y) {
        x -= quiet;
        y -= quiet;
        return x >= 0 && y >= 0 && x < width && y < width && (code->data[y * width + x] & 1) != 0;
    };
    std::string out;
    for (int y = 0; y < width + 2 * quiet; y += 2) {
        out += "\x1b[30;107m";  // black on bright white
        for (int x = 0; x < width + 2 * quiet; ++x) {
            const bool top = dark(x, y), bottom = dark(x, y + 1);
            out += top && bottom ? "\u2588" : top ? "\u2580" : bottom ? "\u2584" : " ";
        }
        out += "\x1b[0m\n";
    }
    return out;
}

}  // namespace room
