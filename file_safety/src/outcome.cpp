// The words of each refusal.
#include "file_safety/outcome.h"

#include <cerrno>
#include <cstring>

namespace file_safety {

// Turns a refusal into words a user can read. what() gives the cause alone, and reason() puts the
// quoted path `at` before it. Of the two builders below, refused() stores error 0 and
// system_failure() stores the errno it is given; both leave `target` empty, the field that the
// dangling_link text needs.
std::string Outcome::what() const {
    switch (refusal) {
        case Refusal::none: return "";
        case Refusal::system: return std::strerror(error);
        case Refusal::untrusted_link: return "a link another user made in a shared folder, not followed";
        case Refusal::dangling_link: return "a link to '" + target + "', which does not exist";
        case Refusal::foreign_owner: return "owned by another user, not trusted";
        case Refusal::open_to_others: return "writable by other users, not trusted";
        case Refusal::not_regular: return "not a regular file";
        // There is no errno to report here, so the system's own EFBIG text is borrowed.
        case Refusal::too_large: return std::strerror(EFBIG);
    }
    return "";
}

std::string Outcome::reason() const {
    std::string text = "'";  // appended, not added up: GCC 12 warns falsely on "'" + string
    text += at;
    text += "': ";
    text += what();
    return text;
}

Outcome refused(Refusal refusal, const std::string& at) { return Outcome{refusal, 0, at, {}}; }

Outcome system_failure(const std::string& at, int error) { return Outcome{Refusal::system, error, at, {}}; }

}  // namespace file_safety
