// Byte streams for the converter's reader and writers: a small interface so
// that the YUV4MPEG2 reader runs the same over a file, a pipe or a byte string
// in memory (tests and fuzzers drive it from memory).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace quarv::cli {

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Reads up to size bytes; returns how many were read. Fewer than size
    // means the end of the stream or a read error (see error()).
    virtual std::size_t read(uint8_t* data, std::size_t size) = 0;
    // A description of the read error that stopped the stream, or empty.
    virtual std::string error() const { return {}; }
};

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // Both return false when the bytes could not be written (see error()).
    virtual bool write(const uint8_t* data, std::size_t size) = 0;
    virtual bool flush() = 0;
    virtual std::string error() const { return {}; }
    // Room for the next size bytes of the stream, to be filled in place and
    // handed over with commit(size) before any other call: a writer that
    // builds its output piece by piece spares a copy. Null when the room
    // cannot be had (see error()).
    virtual uint8_t* reserve(std::size_t size) {
        scratch_.resize(size);
        return scratch_.data();
    }
    virtual bool commit(std::size_t size) { return write(scratch_.data(), size); }

  private:
    std::vector<uint8_t> scratch_;
};

// Reads from a byte string held elsewhere; it must outlive the source.
class MemorySource final : public ByteSource {
  public:
    MemorySource(const void* data, std::size_t size)
        : data_(static_cast<const uint8_t*>(data)), size_(size) {}
    std::size_t read(uint8_t* data, std::size_t size) override;

  private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// Collects everything written in memory.
class MemorySink final : public ByteSink {
  public:
    bool write(const uint8_t* data, std::size_t size) override;
    bool flush() override {
        ++flushes;
        return true;
    }
    std::vector<uint8_t> bytes;
    std::size_t flushes = 0;
};

// A stdio stream the caller opened (and closes); errno describes its errors.
class FileSource final : public ByteSource {
  public:
    explicit FileSource(std::FILE* file) : file_(file) {}
    std::size_t read(uint8_t* data, std::size_t size) override;
    std::string error() const override { return error_; }

  private:
    std::FILE* file_;
    std::string error_;
};

class FileSink final : public ByteSink {
  public:
    explicit FileSink(std::FILE* file) : file_(file) {}
    bool write(const uint8_t* data, std::size_t size) override;
    bool flush() override;
    std::string error() const override { return error_; }

  private:
    std::FILE* file_;
    std::string error_;
};

// A file descriptor the caller opened (and closes), read through a buffer of
// its own: lines come from the buffer, and the bulk of a frame goes from the
// descriptor straight into the caller's memory in reads as large as it asks.
class DescriptorSource final : public ByteSource {
  public:
    explicit DescriptorSource(int fd) : fd_(fd), buffer_(kBufferBytes) {}
    std::size_t read(uint8_t* data, std::size_t size) override;
    std::string error() const override { return error_; }

    static constexpr std::size_t kBufferBytes = std::size_t(1) << 16;

  private:
    // One read of the descriptor, retried when interrupted; 0 at the end or on error.
    std::size_t read_some(uint8_t* data, std::size_t size);

    int fd_;
    std::vector<uint8_t> buffer_;
    std::size_t start_ = 0, end_ = 0;  // the unread bytes of buffer_
    bool done_ = false;
    std::string error_;
};

// Writes to a file descriptor through a buffer of kBufferBytes: small writes
// (FRAME lines, plane rows) gather there, and a write of a buffer's worth or
// more goes to the descriptor as it is, after what the buffer holds. A pipe
// thus sees a 1080p frame in a handful of writes, not in pieces of a page.
class DescriptorSink final : public ByteSink {
  public:
    explicit DescriptorSink(int fd) : fd_(fd), buffer_(kBufferBytes) {}
    bool write(const uint8_t* data, std::size_t size) override;
    bool flush() override;
    uint8_t* reserve(std::size_t size) override;
    bool commit(std::size_t size) override;
    std::string error() const override { return error_; }

    static constexpr std::size_t kBufferBytes = std::size_t(1) << 20;

  private:
    bool write_all(const uint8_t* data, std::size_t size);

    int fd_;
    std::vector<uint8_t> buffer_;
    std::size_t used_ = 0;
    std::string error_;
};

}  // namespace quarv::cli
