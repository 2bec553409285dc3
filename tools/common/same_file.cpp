// Telling whether two names reach one file: the same device and inode.
#include "tools/common/same_file.h"

#include <sys/stat.h>

namespace tools {

bool names_same_file(const std::string& output, const std::string& input) {
    // The writer takes "NAME/" for NAME, so NAME is what would be written over.
    std::string written = output;
    while (written.size() > 1 && written.back() == '/') written.pop_back();
    struct stat out, in;
    if (::stat(written.c_str(), &out) != 0 || ::stat(input.c_str(), &in) != 0) return false;
    return out.st_dev == in.st_dev && out.st_ino == in.st_ino;
}

std::string same_file_refusal(const std::string& output, const std::string& input) {
    return "'" + output + "' is the input '" + input + "' itself; nothing written (name another output file)";
}

}  // namespace tools
