#include "cli/byte_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace quarv::cli {

std::size_t MemorySource::read(uint8_t* data, std::size_t size) {
    const std::size_t n = size < size_ - position_ ? size : size_ - position_;
    if (n) std::memcpy(data, data_ + position_, n);
    position_ += n;
    return n;
}

bool MemorySink::write(const uint8_t* data, std::size_t size) {
    bytes.insert(bytes.end(), data, data + size);
    return true;
}

std::size_t FileSource::read(uint8_t* data, std::size_t size) {
    errno = 0;
    const std::size_t n = std::fread(data, 1, size, file_);
    if (n < size && std::ferror(file_)) error_ = errno ? std::strerror(errno) : "read error";
    return n;
}

bool FileSink::write(const uint8_t* data, std::size_t size) {
    errno = 0;
    if (size == 0 || std::fwrite(data, 1, size, file_) == size) return true;
    error_ = errno ? std::strerror(errno) : "write error";
    return false;
}

bool FileSink::flush() {
    errno = 0;
    if (std::fflush(file_) == 0) return true;
    error_ = errno ? std::strerror(errno) : "write error";
    return false;
}

namespace {

// The C runtime's count argument is an unsigned int on Windows.
constexpr std::size_t kMaxTransfer = std::size_t(1) << 30;

long long os_read(int fd, uint8_t* data, std::size_t size) {
#ifdef _WIN32
    return _read(fd, data, unsigned(std::min(size, kMaxTransfer)));
#else
    return ::read(fd, data, std::min(size, kMaxTransfer));
#endif
}

long long os_write(int fd, const uint8_t* data, std::size_t size) {
#ifdef _WIN32
    return _write(fd, data, unsigned(std::min(size, kMaxTransfer)));
#else
    return ::write(fd, data, std::min(size, kMaxTransfer));
#endif
}

}  // namespace

std::size_t DescriptorSource::read_some(uint8_t* data, std::size_t size) {
    if (done_) return 0;
    for (;;) {
        const long long n = os_read(fd_, data, size);
        if (n > 0) return std::size_t(n);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error_ = std::strerror(errno);
        done_ = true;
        return 0;
    }
}

std::size_t DescriptorSource::read(uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        if (start_ < end_) {
            const std::size_t n = std::min(size - done, end_ - start_);
            std::memcpy(data + done, buffer_.data() + start_, n);
            start_ += n;
            done += n;
        } else if (size - done >= buffer_.size()) {
            // The bulk of a frame: straight into the caller's memory.
            const std::size_t n = read_some(data + done, size - done);
            if (n == 0) break;
            done += n;
        } else {
            start_ = 0;
            end_ = read_some(buffer_.data(), buffer_.size());
            if (end_ == 0) break;
        }
    }
    return done;
}

bool DescriptorSink::write_all(const uint8_t* data, std::size_t size) {
    while (size > 0) {
        const long long n = os_write(fd_, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = n < 0 ? std::strerror(errno) : "write error";
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

bool DescriptorSink::write(const uint8_t* data, std::size_t size) {
    while (size > 0) {
        if (size >= buffer_.size()) return flush() && write_all(data, size);
        const std::size_t n = std::min(size, buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, data, n);
        used_ += n;
        data += n;
        size -= n;
        if (used_ == buffer_.size() && !flush()) return false;
    }
    return true;
}

uint8_t* DescriptorSink::reserve(std::size_t size) {
    if (size > buffer_.size()) return ByteSink::reserve(size);
    if (buffer_.size() - used_ < size && !flush()) return nullptr;
    return buffer_.data() + used_;
}

bool DescriptorSink::commit(std::size_t size) {
    if (size > buffer_.size()) return ByteSink::commit(size);
    used_ += size;
    return used_ < buffer_.size() || flush();
}

bool DescriptorSink::flush() {
    const std::size_t n = used_;
    used_ = 0;
    return write_all(buffer_.data(), n);
}

}  // namespace quarv::cli
