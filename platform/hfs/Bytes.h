// Big-endian fields read from a bounded byte span: every read outside the
// span gives zero and marks the span as overrun, so a record cut short is
// noticed once at the end instead of checked field by field.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sw::hfs {

class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t size() const { return size_; }
    const std::uint8_t* data() const { return data_; }
    bool overrun() const { return overrun_; }
    bool Has(std::size_t offset, std::size_t length) const {
        return offset <= size_ && length <= size_ - offset;
    }

    std::uint8_t U8(std::size_t at) {
        if (!Has(at, 1)) return Fail();
        return data_[at];
    }
    std::uint16_t U16(std::size_t at) {
        if (!Has(at, 2)) return Fail();
        return static_cast<std::uint16_t>(data_[at] << 8 | data_[at + 1]);
    }
    std::uint32_t U32(std::size_t at) {
        if (!Has(at, 4)) return Fail();
        return static_cast<std::uint32_t>(data_[at]) << 24 |
               static_cast<std::uint32_t>(data_[at + 1]) << 16 |
               static_cast<std::uint32_t>(data_[at + 2]) << 8 | data_[at + 3];
    }
    std::uint64_t U64(std::size_t at) {
        return static_cast<std::uint64_t>(U32(at)) << 32 | U32(at + 4);
    }
    // A sub-span; empty (and overrun) when it does not fit.
    Bytes Sub(std::size_t at, std::size_t length) {
        if (!Has(at, length)) {
            Fail();
            return Bytes(nullptr, 0);
        }
        return Bytes(data_ + at, length);
    }

  private:
    std::uint8_t Fail() {
        overrun_ = true;
        return 0;
    }
    const std::uint8_t* data_;
    std::size_t size_;
    bool overrun_ = false;
};

inline constexpr std::uint16_t kSigHFS = 0x4244;      // "BD"
inline constexpr std::uint16_t kSigHFSPlus = 0x482B;  // "H+"
inline constexpr std::uint16_t kSigHFSX = 0x4858;     // "HX"

}  // namespace sw::hfs
