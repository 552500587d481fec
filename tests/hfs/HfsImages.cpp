/*
 * Builds HFS disk images for the tests by running hfsutils through the shell, and makes the
 * MacBinary II files that carry both forks into them. Each HfsDisk owns an image file and a home
 * folder of its own. Every command runs with HOME set to that folder, so the volume it formats
 * stays current for later Run and Put calls until Unmount. The destructor also unmounts and then
 * removes that home. Shell reports a failing command as a test failure but still returns its
 * output.
 */
#include "hfs/HfsImages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "support/Fixtures.h"

namespace hfstest {

// Each embedded quote closes the string, adds an escaped quote and reopens it: it's becomes
// 'it'\''s'.
std::string Quote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string Shell(const std::string& command) {
    std::string output;
    // Standard error is merged in, so a failure message and the returned text include the tool's
    // complaints.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run: " << command;
        return output;
    }
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int status = ::pclose(pipe);
    if (status != 0) ADD_FAILURE() << "failed (" << status << "): " << command << "\n" << output;
    return output;
}

HfsDisk::HfsDisk(std::string path, std::string_view name, unsigned kilobytes)
    : path_(std::move(path)), home_(path_ + ".home") {
    sw::test::MakeDir(home_);
    // A zero-filled file of kilobytes × 1024 bytes for hformat to format.
    Shell("dd if=/dev/zero of=" + Quote(path_) + " bs=1024 count=" + std::to_string(kilobytes) +
          " status=none");
    Shell("HOME=" + Quote(home_) + " hformat -l " + Quote(name) + " " + Quote(path_));
    mounted_ = true;  // hformat leaves the new volume current
}

HfsDisk::~HfsDisk() {
    Unmount();
    sw::test::RemoveTree(home_);
}

std::string HfsDisk::Run(const std::string& command) {
    return Shell("HOME=" + Quote(home_) + " " + command);
}

void HfsDisk::Put(const std::string& macPath, std::string_view type, std::string_view creator,
                  const Bytes& data, const Bytes& rsrc, std::uint32_t created,
                  std::uint32_t modified, std::uint16_t finderFlags) {
    const std::string bin = home_ + "/put.bin";
    // Takes the text after the last colon. With no colon, rfind gives npos, npos + 1 wraps to 0,
    // and the whole path is the name.
    const std::string name = macPath.substr(macPath.rfind(':') + 1);
    WriteAll(bin, MacBinary(name, type, creator, data, rsrc, created, modified, finderFlags));
    // The same put.bin is overwritten on each Put; hcopy -m unpacks it into both forks.
    Run("hcopy -m " + Quote(bin) + " " + Quote(macPath));
}

void HfsDisk::Unmount() {
    if (!mounted_) return;
    // The flag is cleared first, so an explicit Unmount followed by the destructor runs humount
    // only once.
    mounted_ = false;
    Run("humount");
}

namespace {

void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// CRC-16 with polynomial 0x1021, initial 0, as MacBinary II checks its header.
std::uint16_t Crc16(const std::uint8_t* bytes, std::size_t length) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        // Most-significant bit first: each byte enters the high half, then eight shifts fold in
        // the polynomial.
        crc ^= static_cast<std::uint16_t>(bytes[i] << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>(crc << 1 ^ 0x1021)
                                 : static_cast<std::uint16_t>(crc << 1);
        }
    }
    return crc;
}

void AppendPadded(Bytes& out, const Bytes& fork) {
    out.insert(out.end(), fork.begin(), fork.end());
    // Rounds up to a 128-byte boundary: a 128-byte header plus the 5-byte fork "notes" is 133
    // bytes, padded to 256.
    out.resize((out.size() + 127) / 128 * 128, 0);
}

}  // namespace

Bytes MacBinary(std::string_view name, std::string_view type, std::string_view creator,
                const Bytes& data, const Bytes& rsrc, std::uint32_t created, std::uint32_t modified,
                std::uint16_t finderFlags) {
    Bytes h(128, 0);
    h[1] = static_cast<std::uint8_t>(name.size());
    std::copy(name.begin(), name.end(), h.begin() + 2);
    std::copy(type.begin(), type.end(), h.begin() + 65);
    std::copy(creator.begin(), creator.end(), h.begin() + 69);
    // The Finder flags are split: the high byte goes at 73, the low byte at 101.
    h[73] = static_cast<std::uint8_t>(finderFlags >> 8);
    h[101] = static_cast<std::uint8_t>(finderFlags);
    Put32(h, 83, static_cast<std::uint32_t>(data.size()));
    Put32(h, 87, static_cast<std::uint32_t>(rsrc.size()));
    Put32(h, 91, created);
    Put32(h, 95, modified);
    h[122] = 129;  // written by MacBinary II
    h[123] = 129;  // readable by MacBinary II
    // The CRC covers bytes 0 to 123 and is stored big-endian at 124.
    Put16(h, 124, Crc16(h.data(), 124));
    AppendPadded(h, data);
    AppendPadded(h, rsrc);
    return h;
}

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

Bytes Pattern(std::size_t size, unsigned seed) {
    Bytes b(size);
    // The seed is mixed first so neighbouring seeds diverge. Each byte takes bits 16 to 23 of the
    // running state, so the same size and seed always give the same bytes.
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& byte : b) {
        x = x * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(x >> 16);
    }
    return b;
}

}  // namespace hfstest
