// The bytes of an image: a file read with pread, or a span in memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/hfs/HfsVolume.h"

namespace sw::hfs {
namespace {

class FileSource final : public Source {
  public:
    FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    ~FileSource() override { ::close(fd_); }
    // Read, not mapped: a mapping of a file that another program cuts short
    // faults on the next read past its end, where pread reports a short read.
    bool Read(std::uint64_t offset, void* buffer, std::size_t length) const override {
        if (offset > size_ || length > size_ - offset) return false;
        auto* out = static_cast<char*>(buffer);
        while (length > 0) {
            const ssize_t n = ::pread(fd_, out, length, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;  // an error, or the file shrank
            out += n;
            offset += static_cast<std::uint64_t>(n);
            length -= static_cast<std::size_t>(n);
        }
        return true;
    }
    std::uint64_t Size() const override { return size_; }

  private:
    int fd_;
    std::uint64_t size_;
};

class SpanSource final : public Source {
  public:
    SpanSource(const std::uint8_t* bytes, std::size_t length) : bytes_(bytes), size_(length) {}
    bool Read(std::uint64_t offset, void* buffer, std::size_t length) const override {
        if (offset > size_ || length > size_ - offset) return false;
        if (length > 0) std::memcpy(buffer, bytes_ + offset, length);
        return true;
    }
    std::uint64_t Size() const override { return size_; }

  private:
    const std::uint8_t* bytes_;
    std::size_t size_;
};

}  // namespace

std::unique_ptr<Source> OpenFileSource(const std::string& path, int* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = errno;
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : (errno ? errno : EINVAL);
        ::close(fd);
        if (error) *error = err;
        return nullptr;
    }
    return std::make_unique<FileSource>(fd, static_cast<std::uint64_t>(st.st_size));
}

std::unique_ptr<Source> MemorySource(const std::uint8_t* bytes, std::size_t length) {
    return std::make_unique<SpanSource>(bytes, length);
}

}  // namespace sw::hfs
