// Finding the volume in an image: raw (header at 1024), in an Apple partition
// map (the CD hybrids' layout too), or inside an HFS wrapper; each of those
// also as the data of a DiskCopy 4.2 image or of a MacBinary file.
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

bool ProbePartitionMap(const Source& s, std::uint64_t base, std::uint32_t blockSize,
                       Location* location) {
    std::uint8_t entry[80];
    if (!ReadBlock(s, base + blockSize, entry, sizeof entry)) return false;
    Bytes first(entry, sizeof entry);
    if (first.U16(0) != kSigPartition) return false;
    std::uint32_t count = first.U32(4);
    if (count > kMaxPartitions) count = kMaxPartitions;
    for (std::uint32_t i = 1; i <= count; ++i) {
        if (!ReadBlock(s, base + std::uint64_t{i} * blockSize, entry, sizeof entry)) break;
        Bytes e(entry, sizeof entry);
        if (e.U16(0) != kSigPartition) break;
        const char* type = reinterpret_cast<const char*>(entry + 48);
        if (std::strncmp(type, "Apple_HFS", 9) != 0) continue;  // Apple_HFS, Apple_HFSX
        const std::uint64_t start = base + std::uint64_t{e.U32(8)} * blockSize;
        if (ProbeAt(s, start, location)) return true;
    }
    return false;
}

// A disk whose bytes start at `base`: a volume there or in its partition map.
bool ProbeDisk(const Source& source, std::uint64_t base, Location* location) {
    if (ProbeAt(source, base, location)) return true;
    std::uint8_t ddr[4];
    std::uint32_t declared = 0;
    if (ReadBlock(source, base, ddr, sizeof ddr) &&
        (ddr[0] << 8 | ddr[1]) == kSigDriverDescriptor) {
        declared = static_cast<std::uint32_t>(ddr[2] << 8 | ddr[3]);
    }
    // The map's entries are one device block apart: the driver descriptor
    // says how big, and CDs written without one use 2048.
    for (std::uint32_t size : {declared, 512u, 2048u}) {
        if (size < 512 || size > 4096 || (size & (size - 1)) != 0) continue;
        if (ProbePartitionMap(source, base, size, location)) return true;
    }
    return false;
}

// Where a header of its own puts a disk's bytes after it (0: none known):
// a DiskCopy 4.2 image (84 bytes: a name of at most 63 characters, the data
// and tag sizes, checksums, the format bytes, then the word 0x0100) or a
// MacBinary file (128 bytes: zeros at 0, 74 and 82, a name of 1 to 63
// characters, the data fork's length at 83), the floppy and download forms of
// old disks.
std::uint64_t WrappedDiskStart(const Source& source) {
    std::uint8_t h[128];
    if (!ReadBlock(source, 0, h, sizeof h)) return 0;
    Bytes b(h, sizeof h);
    const std::uint64_t size = source.Size();
    if (h[0] <= 63 && b.U16(82) == 0x0100 && b.U32(64) != 0 && b.U32(64) % 512 == 0 &&
        b.U32(64) <= size - 84)
        return 84;
    if (h[0] == 0 && h[1] >= 1 && h[1] <= 63 && h[74] == 0 && h[82] == 0 && b.U32(83) != 0 &&
        b.U32(83) <= size - 128)
        return 128;
    return 0;
}

}  // namespace

bool LocateVolume(const Source& source, Location* location) {
    if (ProbeDisk(source, 0, location)) return true;
    const std::uint64_t start = WrappedDiskStart(source);
    return start != 0 && ProbeDisk(source, start, location);
}

bool LooksLikeVolume(const Source& source) {
    // A disk image is taken for one: what it holds is found when it is
    // opened, and a damaged one then gets a message rather than passing for
    // an ordinary file.
    if (HasUdifTrailer(source)) return true;
    Location location;
    return LocateVolume(source, &location);
}

}  // namespace sw::hfs
