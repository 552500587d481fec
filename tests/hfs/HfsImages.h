// Images for the HFS tests, made by other people's tools: hfsutils for HFS
// (hformat, hmkdir, hcopy, hattrib) and xorriso for HFS+ in an ISO 9660
// hybrid. Each helper fails the current test when a tool fails.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hfstest {

using Bytes = std::vector<std::uint8_t>;

// Runs a shell command; its standard output. A failure (non-zero status, or
// the tool missing: .ci/install-deps installs hfsutils and xorriso) fails
// the test.
std::string Shell(const std::string& command);
// Single quotes for the shell.
std::string Quote(std::string_view text);

// hfsutils keep the mounted volume in $HOME/.hcwd: each image gets its own
// HOME, so tests never share one.
class HfsDisk {
  public:
    // A blank HFS volume named `name` in a file of `kilobytes` at `path`.
    HfsDisk(std::string path, std::string_view name, unsigned kilobytes);
    ~HfsDisk();
    const std::string& path() const { return path_; }
    // An hfsutils command (hmkdir, hcopy, hattrib, hdel, hls ...) on this volume.
    std::string Run(const std::string& command);
    // Puts a file with both forks (a MacBinary II file given to hcopy -m) at
    // the colon path `macPath`.
    void Put(const std::string& macPath, std::string_view type, std::string_view creator,
             const Bytes& data, const Bytes& rsrc, std::uint32_t created = 0,
             std::uint32_t modified = 0, std::uint16_t finderFlags = 0);
    void Unmount();

  private:
    std::string path_;
    std::string home_;
    bool mounted_ = false;
};

// A MacBinary II file: header (with its CRC), data fork, resource fork, each
// padded to 128 bytes.
Bytes MacBinary(std::string_view name, std::string_view type, std::string_view creator,
                const Bytes& data, const Bytes& rsrc, std::uint32_t created, std::uint32_t modified,
                std::uint16_t finderFlags);

Bytes ReadAll(const std::string& path);
void WriteAll(const std::string& path, const Bytes& bytes);
Bytes Pattern(std::size_t size, unsigned seed);

}  // namespace hfstest
