// Following links by hand, one name at a time, so that each is checked before it is used.
#include "file_safety/links.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "file_safety/trust.h"

namespace file_safety {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel: more is a loop

// A name still to be walked, and the link whose target it came from (-1: none).
struct Name {
    std::string text;
    int from_link;
};

// Pushes the names of `path` so that the first is popped first (the next name is last).
void push_names(std::vector<Name>& rest, const std::string& path, int from_link) {
    std::vector<Name> names;
    for (std::size_t at = 0; at <= path.size();) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at) names.push_back({path.substr(at, slash - at), from_link});
        at = slash + 1;
    }
    rest.insert(rest.end(), names.rbegin(), names.rend());
}

// "" stands for "/" while names are appended to it.
std::string shown(const std::string& resolved) { return resolved.empty() ? "/" : resolved; }

// The folder above `resolved`, which holds no link: dropping its last name is what ".."
// does, but for "." or ".." (a relative path above its start), which take ".." after them.
std::string parent_of(const std::string& resolved) {
    if (resolved.empty()) return resolved;  // "/.." is "/"
    const std::size_t slash = resolved.find_last_of('/');
    const std::string last = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
    if (slash == std::string::npos || last == "." || last == "..") return resolved + "/..";
    return resolved.substr(0, slash);
}

struct Link {
    std::string path, target;
};

}  // namespace

Outcome resolve_links(const std::string& path, std::string& resolved_out, Walk walk) {
    std::string resolved = !path.empty() && path[0] == '/' ? "" : ".";
    std::vector<Name> rest;
    push_names(rest, path, -1);
    std::vector<Link> links;  // each link followed, and its target
    struct stat folder {};
    if (::stat(shown(resolved).c_str(), &folder) != 0) return system_failure(shown(resolved), errno);
    if (walk.trusted_folders) {
        if (Outcome trusted = trusted_entry(folder, shown(resolved)); !trusted.ok()) return trusted;
    }
    while (!rest.empty()) {
        const Name name = std::move(rest.back());
        rest.pop_back();
        if (name.text == ".") continue;
        const std::string next = name.text == ".." ? parent_of(resolved) : resolved + "/" + name.text;
        struct stat entry {};
        if (::lstat(shown(next).c_str(), &entry) != 0) {
            const int error = errno;
            if (error == EACCES) return system_failure(shown(resolved), error);  // the folder denies the search
            if (error != ENOENT) return system_failure(next, error);
            const bool created_through_link = walk.create_file && rest.empty();
            if (name.from_link >= 0 && !created_through_link) {
                const Link& link = links[static_cast<std::size_t>(name.from_link)];
                Outcome dangling = refused(Refusal::dangling_link, link.path);
                dangling.target = link.target;
                return dangling;
            }
            resolved = next;  // what does not exist yet has no links to follow
            while (!rest.empty()) {
                if (rest.back().text != ".") resolved += "/" + rest.back().text;
                rest.pop_back();
            }
            break;
        }
        if (S_ISLNK(entry.st_mode)) {
            if (!may_follow_link(folder, entry.st_uid)) return refused(Refusal::untrusted_link, next);
            // A loop reports the link the walk was asked about, not the last one tried.
            if (links.size() >= kMaxLinks) return system_failure(links.front().path, ELOOP);
            // Some links (those of /proc) give their size as 0: PATH_MAX holds any target.
            std::vector<char> target(static_cast<std::size_t>(std::max<off_t>(entry.st_size, PATH_MAX)) + 1);
            const ssize_t n = ::readlink(next.c_str(), target.data(), target.size());
            if (n < 0) return system_failure(next, errno);
            if (n == 0) return system_failure(next, ENOENT);
            if (static_cast<std::size_t>(n) >= target.size()) return system_failure(next, ENAMETOOLONG);
            const std::string to(target.data(), static_cast<std::size_t>(n));
            links.push_back({next, to});
            push_names(rest, to, static_cast<int>(links.size()) - 1);
            if (to[0] == '/') {
                resolved.clear();
                if (::stat("/", &folder) != 0) return system_failure("/", errno);
                if (walk.trusted_folders) {
                    if (Outcome trusted = trusted_entry(folder, "/"); !trusted.ok()) return trusted;
                }
            }
            continue;
        }
        if (!S_ISDIR(entry.st_mode)) {
            if (!rest.empty()) return system_failure(next, ENOTDIR);
        } else {
            if (walk.trusted_folders) {
                if (Outcome trusted = trusted_entry(entry, shown(next)); !trusted.ok()) return trusted;
            }
            folder = entry;
        }
        resolved = next;
    }
    resolved_out = shown(resolved);
    return {};
}

}  // namespace file_safety
