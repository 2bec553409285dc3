// Data files as the programs and tools read and write them: a file is read only when
// it is a regular file (or a link to one), a whole-file read stops at a limit, and a
// file is replaced so that its name never shows half of the new contents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace pc98 {

enum class ReadStatus {
    ok,
    not_found,    // no such file, or a folder on the way is missing
    not_regular,  // a folder, device, pipe or socket
    no_permission,
    cannot_open,  // any other reason the system gives
    too_large,    // more bytes than the reader takes
    read_error,
};

// The reason in a few words, for a tool's message: "not a regular file".
const char* describe(ReadStatus status);

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct OpenedFile {
    File file;  // open for binary reading; null unless status is ok
    ReadStatus status = ReadStatus::cannot_open;
    std::uint64_t size = 0;  // bytes in the file when it was opened
};

// Opens `path` for reading when it is a regular file or a link to one. Anything else is
// refused before a byte is read, and without waiting for a pipe's writer.
OpenedFile open_regular_file(const char* path);

// Reads the whole regular file at `path` when it holds at most `limit` bytes; too_large
// (and no bytes) when it holds more, checked before anything is read.
ReadStatus read_regular_file(const char* path, std::size_t limit, std::vector<std::uint8_t>& bytes);

// Reads the first `limit` bytes of the regular file at `path`, or all of it when it is
// shorter; `complete` tells whether the file ended within them. For readers that never
// look past a bound of their own. `file_size`, when given, receives the file's size.
ReadStatus read_regular_file_start(const char* path, std::size_t limit, std::vector<std::uint8_t>& bytes,
                                   bool& complete, std::uint64_t* file_size = nullptr);

enum class WriteStatus {
    ok,
    cannot_create,  // the file cannot be opened for writing
    write_failed,   // a write or the close failed
};

struct WriteResult {
    WriteStatus status = WriteStatus::ok;
    // Why it failed, in a few words: the system's text for the failing call ("No such
    // file or directory", "File too large"), "not a file name" for a name that ends as a
    // folder's ("out/"), "not a regular file", or that a link another user made in a
    // shared folder is not followed. Empty when the file was written.
    std::string reason;
    bool ok() const { return status == WriteStatus::ok; }
};

// Creates or truncates `path` and writes `bytes` to it, for outputs a person asked for
// (pictures, snapshots); saved data that must survive a crash goes through replace_file.
// Only a regular file is written, or a new one, never by waiting for a pipe's reader;
// links are followed as file_safety::resolve_links follows them for a file to create (in a
// shared folder, only the runner's or the folder owner's; one to nothing, to the name it
// gives). Anything else is cannot_create.
WriteResult write_whole_file(const char* path, std::span<const std::uint8_t> bytes);

// The usual message for a failed write_whole_file, with its reason:
// "cannot create 'P': REASON" or "cannot write 'P': REASON".
std::string describe_write(const WriteResult& result, const std::string& path);

enum class ReplaceStatus {
    ok,
    cannot_open,     // the file may not be written, is no regular file, or cannot be created
    untrusted_link,  // a link on the way that write_whole_file would not follow either
    write_failed,    // a write, the sync or the rename failed
};

// Gives `path` the contents `bytes`. The new contents go to a file of their own beside
// the old one (a fresh name, created exclusively, never through a link, mode 0666 less
// the umask, or the old file's mode), which is synced and then renamed over it, and the
// folder is synced: the name holds the old contents or all of the new ones, whatever
// happens meanwhile. A link at `path` is kept and the file it leads to is replaced, in
// that file's folder; a link another user planted in a sticky folder is not followed
// (untrusted_link), and nothing is written. An existing file that the caller may not
// write is left alone (cannot_open). Where no file can be created beside an existing
// one, or the rename may not replace it (another user's file in a sticky folder), that
// file itself is rewritten in place; a failed write then can leave it short.
ReplaceStatus replace_file(const char* path, std::span<const std::uint8_t> bytes);

}  // namespace pc98
