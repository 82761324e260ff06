#include "cli/files.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quarv::cli {

int open_stream(const std::string& path, bool output, std::string& error) {
    int fd = -1;
    if (path == "-") {
        fd = output ? 1 : 0;
#ifdef _WIN32
        _setmode(fd, _O_BINARY);
#endif
        return fd;
    }
#ifdef _WIN32
    fd = output ? _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
                        _S_IREAD | _S_IWRITE)
                : _open(path.c_str(), _O_RDONLY | _O_BINARY);
#else
    fd = output ? ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)
                : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
    if (fd < 0)
        error = std::string("cannot open ") + (output ? "output" : "input") + " '" + path +
                "': " + std::strerror(errno);
    return fd;
}

bool close_stream(int fd, const std::string& path, std::string& error) {
    if (fd < 0 || path == "-") return true;
#ifdef _WIN32
    const int r = _close(fd);
#else
    const int r = ::close(fd);
#endif
    if (r != 0) error = std::string("cannot write output: ") + std::strerror(errno);
    return r == 0;
}

#ifdef _WIN32

namespace {

std::optional<FileIdentity> identity_of_handle(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK)
        return std::nullopt;
    // The 128-bit file id first (Wine answers it for standard handles too),
    // else the older 64-bit file index.
    FileIdentity identity;
    FILE_ID_INFO id;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
        identity.device = id.VolumeSerialNumber;
        std::memcpy(&identity.file, id.FileId.Identifier, 8);
        std::memcpy(&identity.file_high, id.FileId.Identifier + 8, 8);
    } else if (GetFileInformationByHandle(handle, &info)) {
        identity.device = info.dwVolumeSerialNumber;
        identity.file =
            (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    } else {
        return std::nullopt;
    }
    return identity;
}

}  // namespace

std::optional<FileIdentity> identity_of_path(const std::string& path) {
    const HANDLE h = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    const std::optional<FileIdentity> id = identity_of_handle(h);
    CloseHandle(h);
    return id;
}

std::optional<FileIdentity> identity_of_descriptor(int fd) {
    return identity_of_handle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
}

// _isatty is true of every character device, NUL too; a console has a mode.
bool is_terminal(int fd) {
    DWORD mode = 0;
    return _isatty(fd) != 0 &&
           GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode) != 0;
}

#else

namespace {

std::optional<FileIdentity> identity_of_stat(const struct stat& s) {
    if (!S_ISREG(s.st_mode)) return std::nullopt;
    FileIdentity identity;
    identity.device = static_cast<unsigned long long>(s.st_dev);
    identity.file = static_cast<unsigned long long>(s.st_ino);
    return identity;
}

}  // namespace

std::optional<FileIdentity> identity_of_path(const std::string& path) {
    struct stat s {};
    if (::stat(path.c_str(), &s) != 0) return std::nullopt;
    return identity_of_stat(s);
}

std::optional<FileIdentity> identity_of_descriptor(int fd) {
    struct stat s {};
    if (::fstat(fd, &s) != 0) return std::nullopt;
    return identity_of_stat(s);
}

bool is_terminal(int fd) {
    return isatty(fd) != 0;
}

#endif

std::optional<FileIdentity> identity_of_stream(const std::string& path, bool output) {
    return path == "-" ? identity_of_descriptor(output ? 1 : 0) : identity_of_path(path);
}

void enlarge_pipe(int fd, int bytes) {
#if defined(F_SETPIPE_SZ) && defined(F_GETPIPE_SZ)
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
    if (::fcntl(fd, F_GETPIPE_SZ) < bytes) (void)::fcntl(fd, F_SETPIPE_SZ, bytes);
#else
    (void)fd;
    (void)bytes;
#endif
}

}  // namespace quarv::cli
