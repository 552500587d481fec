// Finding the volume in an image: raw (header at 1024), in an Apple partition
// map (the CD hybrids' layout too), or inside an HFS wrapper.
#include <cstring>

#include "platform/hfs/Internal.h"

namespace sw::hfs {
namespace {

constexpr std::uint16_t kSigDriverDescriptor = 0x4552;  // "ER"
constexpr std::uint16_t kSigPartition = 0x504D;         // "PM"
// Beyond this many partition entries the map is taken for garbage.
constexpr std::uint32_t kMaxPartitions = 256;

bool ReadBlock(const Source& s, std::uint64_t offset, std::uint8_t* out, std::size_t n) {
    return s.Read(offset, out, n);
}

std::uint16_t SignatureAt(const Source& s, std::uint64_t offset) {
    std::uint8_t b[2];
    if (!ReadBlock(s, offset + 1024, b, 2)) return 0;
    return static_cast<std::uint16_t>(b[0] << 8 | b[1]);
}

bool IsVolumeSignature(std::uint16_t sig) {
    return sig == kSigHFS || sig == kSigHFSPlus || sig == kSigHFSX;
}

// A volume at `offset`; an HFS wrapper gives its embedded HFS+ volume.
bool ProbeAt(const Source& s, std::uint64_t offset, Location* location) {
    const std::uint16_t sig = SignatureAt(s, offset);
    if (!IsVolumeSignature(sig)) return false;
    if (sig == kSigHFS) {
        std::uint8_t mdb[162];
        if (!ReadBlock(s, offset + 1024, mdb, sizeof mdb)) return false;
        Bytes b(mdb, sizeof mdb);
        if (b.U16(124) == kSigHFSPlus) {
            const std::uint64_t blockSize = b.U32(20);
            const std::uint64_t firstBlock = static_cast<std::uint64_t>(b.U16(28)) * 512;
            const std::uint64_t embedded = offset + firstBlock + b.U16(126) * blockSize;
            const std::uint16_t inner = SignatureAt(s, embedded);
            if (blockSize != 0 && (inner == kSigHFSPlus || inner == kSigHFSX)) {
                *location = {embedded, inner};
                return true;
            }
        }
    }
    *location = {offset, sig};
    return true;
}

bool ProbePartitionMap(const Source& s, std::uint32_t blockSize, Location* location) {
    std::uint8_t entry[80];
    if (!ReadBlock(s, blockSize, entry, sizeof entry)) return false;
    Bytes first(entry, sizeof entry);
    if (first.U16(0) != kSigPartition) return false;
    std::uint32_t count = first.U32(4);
    if (count > kMaxPartitions) count = kMaxPartitions;
    for (std::uint32_t i = 1; i <= count; ++i) {
        if (!ReadBlock(s, static_cast<std::uint64_t>(i) * blockSize, entry, sizeof entry)) break;
        Bytes e(entry, sizeof entry);
        if (e.U16(0) != kSigPartition) break;
        const char* type = reinterpret_cast<const char*>(entry + 48);
        if (std::strncmp(type, "Apple_HFS", 9) != 0) continue;  // Apple_HFS, Apple_HFSX
        const std::uint64_t start = static_cast<std::uint64_t>(e.U32(8)) * blockSize;
        if (ProbeAt(s, start, location)) return true;
    }
    return false;
}

}  // namespace

bool LocateVolume(const Source& source, Location* location) {
    if (ProbeAt(source, 0, location)) return true;
    std::uint8_t ddr[4];
    std::uint32_t declared = 0;
    if (ReadBlock(source, 0, ddr, sizeof ddr) && (ddr[0] << 8 | ddr[1]) == kSigDriverDescriptor) {
        declared = static_cast<std::uint32_t>(ddr[2] << 8 | ddr[3]);
    }
    // The map's entries are one device block apart: the driver descriptor
    // says how big, and CDs written without one use 2048.
    for (std::uint32_t size : {declared, 512u, 2048u}) {
        if (size < 512 || size > 4096 || (size & (size - 1)) != 0) continue;
        if (ProbePartitionMap(source, size, location)) return true;
    }
    return false;
}

bool LooksLikeVolume(const Source& source) {
    Location location;
    return LocateVolume(source, &location);
}

}  // namespace sw::hfs
