// The files quarv-convert reads and writes, as descriptors: opening a path or
// taking standard input or output for "-", telling whether two of them are
// one file, and whether one is a terminal.
#pragma once

#include <optional>
#include <string>

namespace quarv::cli {

// Opens path for reading, or (output) for writing, created or truncated; "-"
// is standard input or output, switched to binary mode on Windows. Returns the
// descriptor, or -1 with error set to one line naming the file and the reason.
int open_stream(const std::string& path, bool output, std::string& error);
// Closes a descriptor open_stream opened for a path (not standard input or
// output); false with error set when the system reports a failed write.
bool close_stream(int fd, const std::string& path, std::string& error);

// What makes a regular file the one it is: its device and its inode (volume
// and 128-bit file id on Windows). Pipes, terminals and devices have none
// here: reading and writing /dev/null at once is fine.
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long file = 0;
    unsigned long long file_high = 0;
    // A device of 0 is unknown (Wine answers so for standard handles): the
    // file alone decides then, erring towards a refusal.
    bool operator==(const FileIdentity& o) const {
        return (device == o.device || device == 0 || o.device == 0) && file == o.file &&
               file_high == o.file_high;
    }
};
std::optional<FileIdentity> identity_of_path(const std::string& path);
std::optional<FileIdentity> identity_of_descriptor(int fd);
// The identity of what "-" or a path names for input or output; for an
// output path that does not exist yet, none.
std::optional<FileIdentity> identity_of_stream(const std::string& path, bool output);

bool is_terminal(int fd);

// Where the system allows it (Linux), gives a pipe a buffer of `bytes`, so
// that it holds a good part of a frame and its two ends take turns less
// often; anything else, and a refusal, leaves the descriptor as it is.
void enlarge_pipe(int fd, int bytes);

}  // namespace quarv::cli
