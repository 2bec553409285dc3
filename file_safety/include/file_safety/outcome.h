// What a file-safety call answers: done, or refused, with the path the refusal is about
// and the words a message gives for it.
#pragma once

#include <string>

namespace file_safety {

enum class Refusal {
    none,
    system,          // a call failed: `error` holds its errno
    untrusted_link,  // a link another user made in a shared folder
    dangling_link,   // a link to nothing where something must be
    foreign_owner,   // a folder or file of another user, where only the runner's or root's will do
    open_to_others,  // a folder or file that other users can write
    not_regular,     // a folder, device, pipe or socket where a regular file belongs
    too_large,       // more bytes than the reader takes
};

struct Outcome {
    Refusal refusal = Refusal::none;
    int error = 0;       // for Refusal::system
    std::string at;      // the path the refusal is about: a link, a folder, the file
    std::string target;  // what a dangling link says

    bool ok() const { return refusal == Refusal::none; }
    // The refusal in a few words, without the path: "Permission denied", "a link another
    // user made in a shared folder, not followed", "owned by another user, not trusted".
    std::string what() const;
    // "'AT': WHAT".
    std::string reason() const;
};

Outcome refused(Refusal refusal, const std::string& at);
Outcome system_failure(const std::string& at, int error);

}  // namespace file_safety
