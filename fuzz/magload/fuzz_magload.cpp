// Fuzz target for the MAG loader: MagLoad on the input as a file, checked against the
// in-memory decoder (same verdict, same pixels), and the decoded picture re-encoded.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "magload/mag_encoder.h"
#include "magload/magload.h"
#include "platform/graphics.h"
#include "platform/machine.h"

namespace {

const std::string& input_path() {
    static const std::string path = "/tmp/fuzz_magload_" + std::to_string(::getpid()) + ".mag";
    return path;
}

void open_graphics() {
    static bool open = false;
    if (open) return;
    pc98::use_headless_machine();
    registerbgidriver(PC98_driver);
    int driver = 0, mode = 0;
    initgraph(&driver, &mode, "");
    if (graphresult() != grOk) std::abort();
    setactivepage(0);
    open = true;
}

int pixel(const std::uint8_t* const planes[4], int x, int y) {
    int index = 0;
    for (int k = 0; k < 4; ++k)
        if (planes[k][y * 80 + x / 8] & (0x80 >> (x % 8))) index |= 1 << k;
    return index;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    open_graphics();
    std::FILE* f = std::fopen(input_path().c_str(), "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);

    cleardevice();
    std::fflush(stderr);
    const int saved = dup(2);  // the loader's messages are expected; keep the log quiet
    std::FILE* null = std::freopen("/dev/null", "w", stderr);
    const int result = MagLoad(input_path().c_str());
    std::remove(input_path().c_str());
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    (void)null;

    mag::DecodedMag decoded;
    std::string error;
    const bool ok = mag::decode_mag(std::span<const std::uint8_t>(data, size), decoded, error);
    // decode_mag also refuses an empty picture, which MagLoad loads as nothing.
    if (ok && result != 0) std::abort();
    if (!ok && result == 0 && error != "the picture is empty") std::abort();
    if (!ok) return 0;

    const mag::IndexedImage& image = decoded.image;
    const std::uint8_t* const planes[4] = {pc98::page_plane(0, 0), pc98::page_plane(0, 1), pc98::page_plane(0, 2),
                                           pc98::page_plane(0, 3)};
    for (int y = std::max(0, image.y1); y < image.y1 + image.height; ++y)
        for (int x = image.x1; x < image.x1 + image.width; ++x)
            if (pixel(planes, x, y) != image.pixels[static_cast<std::size_t>(y - image.y1) * image.width + x - image.x1])
                std::abort();

    // Pictures that fit the screen survive the encoder unchanged (small ones only: the
    // encoder's search would dominate the run time).
    if (image.y1 >= 0 && image.pixels.size() <= 8192) {
        const std::vector<std::uint8_t> again = mag::encode_mag(image, decoded.comment);
        mag::DecodedMag redecoded;
        if (again.empty() || !mag::decode_mag(again, redecoded, error)) {
            // Only when the re-encoded data is beyond the loader's limit.
            if (again.empty() || error != "Buffer full.Can not decode data.") std::abort();
        } else if (redecoded.image.pixels != image.pixels) {
            std::abort();
        }
    }
    return 0;
}
