// Palette PNG previews of a scene, for whoever draws or changes one.
#pragma once

#include <string>

#include "tools/scenegen/scenes.h"

namespace scenegen {

// Writes the picture as drawn (every lamp lit), or with every lamp darkened as the
// programs start. Returns false with the reason in `error`.
bool write_preview(const Scene& scene, const std::string& path, bool lit, std::string& error);

// Writes the picture with every lamp lit and each lamp's number on a dark label on each
// region drawn for it (not on the parts its legend cuts off): the map of lamp numbers
// for people making a panel.
bool write_numbered_preview(const Scene& scene, const std::string& path, std::string& error);

}  // namespace scenegen
