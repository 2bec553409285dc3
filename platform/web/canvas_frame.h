// How the page's canvases take the frame pipeline's pixels: RGBA in memory order, as an
// ImageData holds them, and the text screen on a canvas of its own over the panel's.
#pragma once

#include "frame_pipeline.h"

namespace pc98 {

constexpr PixelFormat kCanvasPixels{0, 8, 16, 0xFF000000u};
constexpr TextLayer kCanvasTextLayer = TextLayer::own_layer;

}  // namespace pc98
