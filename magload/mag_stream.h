// A MAG file read as the loader takes it: the comment, whatever its length, is read
// through and dropped, and only the header and the data are kept, up to the loader's
// bound. The file is never held whole, so a long comment costs time, not memory.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/files.h"

namespace mag {

// The regular file at `path` as parse_mag reads it, with an empty comment: the magic,
// the comment's end byte, the header and at most kDataBlockSize bytes of data (one more
// than the loader accepts, so that a file with more data is still seen to have too
// much). A file without the magic or without an end to its comment comes back as far
// as it was read, for the parser to refuse.
pc98::ReadStatus read_mag_without_comment(const char* path, std::vector<std::uint8_t>& bytes);

}  // namespace mag
