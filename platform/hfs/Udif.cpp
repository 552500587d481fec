// A UDIF disk image (.dmg) read as the disk it holds: a 512-byte trailer at
// the end of the file points at an XML property list whose "blkx" entries
// are base64 block tables; each table maps runs of the disk's 512-byte
// sectors to chunks of the file (zeros, stored bytes, zlib, bzip2 or ADC
// streams). Everything the file says is checked before it is used.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>
#ifdef SW_HAVE_BZIP2
#include <bzlib.h>
#endif

#include "platform/hfs/Internal.h"

namespace sw::hfs {
namespace {

// The block tables count in these sectors; every Chunk's start and length are a sector number or
// count times 512.
constexpr std::uint64_t kSector = 512;
// OpenUdif also requires the trailer's own field at offset 8 to equal this size.
constexpr std::size_t kTrailer = 512;
// Bounds on what a file may ask of memory: the property list, and one
// chunk decompressed (images are written with chunks of a megabyte or so).
constexpr std::uint64_t kMaxPlist = 64ull << 20;
// ParseTable rejects any chunk longer than this, so one cached vector holds at most 64 MiB; packed
// chunks may reach 72 MiB (kMaxPacked).
constexpr std::uint64_t kMaxChunk = 64ull << 20;
// No packer makes a chunk much larger than what it holds.
constexpr std::uint64_t kMaxPacked = kMaxChunk + kMaxChunk / 8;
// Decompressed chunks kept: at most this many, and beyond the most recent
// one at most this many bytes.
constexpr std::size_t kCachedChunks = 4;
constexpr std::uint64_t kCachedBytes = 32ull << 20;

// The 32-bit type at the start of each 40-byte table entry. ParseTable skips kComment and kEnd
// entries and rejects kLZFSE, so it is only ever named in a message.
enum ChunkType : std::uint32_t {
    kZero = 0,
    kRaw = 1,
    kFree = 2,
    kADC = 0x80000004,
    kZlib = 0x80000005,
    kBzip2 = 0x80000006,
    kLZFSE = 0x80000007,
    kComment = 0x7FFFFFFE,
    kEnd = 0xFFFFFFFF,
};

// One run of disk bytes. start and length are disk bytes; fileOffset and fileLength place its
// stored or packed bytes in the image file, fork offset included. For kZero and kFree both file
// fields stay 0.
struct Chunk {
    std::uint64_t start = 0;  // disk offset, bytes
    std::uint64_t length = 0;
    std::uint32_t type = 0;
    std::uint64_t fileOffset = 0;
    std::uint64_t fileLength = 0;
};

// Appends to *out without clearing it. Whitespace is skipped and any other character outside the
// alphabet fails. Two characters give 12 bits: one byte comes out and 4 bits wait. Bits still
// waiting at the end are dropped, and padding is not required.
bool Base64(std::string_view text, std::vector<std::uint8_t>* out) {
    std::uint32_t acc = 0;
    int bits = 0;
    bool padded = false;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=') {
            // After the first '=', only more '=' or whitespace may follow.
            padded = true;
            continue;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        else
            return false;
        if (padded) return false;  // data after the padding
        // Fewer than 8 bits wait before this step, so 24 bits hold them all. The uint8_t cast
        // below keeps just the 8 bits above the ones still waiting.
        acc = (acc << 6 | static_cast<std::uint32_t>(v)) & 0xFFFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out->push_back(static_cast<std::uint8_t>(acc >> bits));
        }
    }
    return true;
}

// The base64 text of every <data> element in the array under <key>blkx</key>.
bool BlkxData(std::string_view xml, std::vector<std::string_view>* blocks) {
    // A plain text search, not an XML parse: the first array after the key, ending at the first
    // "</array>" after it. The views point into xml, which must outlive them.
    const std::size_t key = xml.find("<key>blkx</key>");
    if (key == std::string_view::npos) return false;
    const std::size_t open = xml.find("<array>", key);
    if (open == std::string_view::npos) return false;
    const std::size_t close = xml.find("</array>", open);
    if (close == std::string_view::npos) return false;
    std::string_view array = xml.substr(open, close - open);
    for (std::size_t at = 0;;) {
        const std::size_t begin = array.find("<data>", at);
        if (begin == std::string_view::npos) break;
        const std::size_t end = array.find("</data>", begin);
        if (end == std::string_view::npos) return false;
        // 6 and 7 are the lengths of "<data>" and "</data>".
        blocks->push_back(array.substr(begin + 6, end - begin - 6));
        at = end + 7;
    }
    // A missing key, a missing array, or an array without <data> all fail.
    return !blocks->empty();
}

// For error messages only; an unnamed type prints in hex, so 3 gives "type 0x00000003".
std::string TypeName(std::uint32_t type) {
    switch (type) {
        case kADC:
            return "ADC";
        case kBzip2:
            return "bzip2";
        case kLZFSE:
            return "LZFSE";
        case kZlib:
            return "zlib";
        default: {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08X", type);
            return std::string("type ") + hex;
        }
    }
}

// ADC, a byte-oriented LZ scheme: a byte with the top bit set starts a run
// of (low 7 bits + 1) literal bytes; otherwise a copy of earlier output, in
// two bytes (3 to 18 bytes from up to 1024 back) or, with bit 6 set, three
// (4 to 67 bytes from up to 65536 back). False unless exactly out.size()
// bytes come out.
bool Adc(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>* out) {
    // i walks the input and o the output; the caller sizes *out to the chunk's length beforehand.
    std::size_t i = 0, o = 0;
    const std::size_t n = out->size();
    std::uint8_t* d = out->data();
    while (i < in.size() && o < n) {
        const std::uint8_t c = in[i++];
        if (c & 0x80) {
            const std::size_t count = (c & 0x7F) + 1u;
            // A literal run must fit both in what input is left and in what output is left.
            if (count > in.size() - i || count > n - o) return false;
            std::memcpy(d + o, &in[i], count);
            i += count;
            o += count;
            continue;
        }
        std::size_t count, distance;
        if (c & 0x40) {
            if (in.size() - i < 2) return false;
            count = (c & 0x3Fu) + 4;
            // A big-endian 16-bit distance plus one: bytes 0x01 0x00 give 257.
            distance = (std::size_t{in[i]} << 8 | in[i + 1]) + 1;
            i += 2;
        } else {
            if (in.size() - i < 1) return false;
            count = ((c >> 2) & 0x0Fu) + 3;
            // Bits 2 to 5 of c hold count minus 3; bits 0 to 1 and the next byte hold distance
            // minus 1. With c = 0x05 and next byte 0x10, count = 1 + 3 = 4 and distance = (1 << 8
            // | 0x10) + 1 = 273.
            distance = (std::size_t{c & 0x03u} << 8 | in[i]) + 1;
            i += 1;
        }
        // A distance greater than o would reach before the start of the output.
        if (distance > o || count > n - o) return false;
        // Byte by byte so that an overlapping copy repeats itself: distance 1 and count 5 write
        // the previous byte five times.
        for (std::size_t k = 0; k < count; ++k, ++o) d[o] = d[o - distance];  // may overlap
    }
    // Input left over once the output is full is not an error; only short output is.
    return o == n;
}

// Presents the disk inside the image as a Source. Zero and free chunks, and gaps between chunks,
// read as zeros. Raw chunks are read straight from the file. Compressed chunks pass through a
// small most-recent-first cache under mutex_, so the const Read may run on several threads.
class UdifSource final : public Source {
  public:
    UdifSource(std::unique_ptr<Source> file, std::vector<Chunk> chunks, std::uint64_t size,
               std::shared_ptr<std::string> failure)
        : file_(std::move(file)),
          chunks_(std::move(chunks)),
          size_(size),
          failure_(std::move(failure)) {}

    bool Read(std::uint64_t offset, void* buffer, std::size_t length) const override {
        // offset may equal size_ only when length is 0.
        if (offset > size_ || length > size_ - offset) return false;
        auto* out = static_cast<std::uint8_t*>(buffer);
        while (length > 0) {
            // The chunk holding `offset`, or the gap before the next one.
            auto it = std::upper_bound(chunks_.begin(), chunks_.end(), offset,
                                       [](std::uint64_t o, const Chunk& c) { return o < c.start; });
            std::size_t n;
            // upper_bound gives the first chunk starting after offset, and the chunk before it
            // holds offset if offset falls before that chunk's end. With chunks at 0 (1024 bytes)
            // and 4096, offset 2000 lies in the gap, so up to 2096 zero bytes are written.
            if (it == chunks_.begin() || offset >= std::prev(it)->start + std::prev(it)->length) {
                // Sectors no table covers read as zeros.
                const std::uint64_t next = it == chunks_.end() ? size_ : it->start;
                n = static_cast<std::size_t>(std::min<std::uint64_t>(length, next - offset));
                std::memset(out, 0, n);
            } else {
                const Chunk& c = *std::prev(it);
                const std::uint64_t within = offset - c.start;
                // A read that crosses chunk ends is split: each pass stops at the current chunk's
                // end or the gap's end.
                n = static_cast<std::size_t>(std::min<std::uint64_t>(length, c.length - within));
                if (!ReadChunk(c, within, out, n)) return false;
            }
            out += n;
            offset += n;
            length -= n;
        }
        return true;
    }
    std::uint64_t Size() const override { return size_; }

  private:
    bool ReadChunk(const Chunk& c, std::uint64_t within, std::uint8_t* out, std::size_t n) const {
        switch (c.type) {
            case kZero:
            case kFree:
                std::memset(out, 0, n);
                return true;
            case kRaw:
                // Stored bytes are read on every call and never cached.
                return within + n <= c.fileLength && file_->Read(c.fileOffset + within, out, n);
            default:
                break;
        }
        // The lock is held through the memcpy too: the pointer returned points into cache_, where
        // another thread's insertion could evict it.
        std::lock_guard lock(mutex_);
        const std::vector<std::uint8_t>* bytes = Decompressed(c);
        if (!bytes) return false;
        std::memcpy(out, bytes->data() + within, n);
        return true;
    }

    // The chunk's bytes, from the cache or decompressed into it; nullptr when
    // the stream is not what the table says. Called with mutex_ held.
    const std::vector<std::uint8_t>* Decompressed(const Chunk& c) const {
        // The cache is keyed by chunk start, which is unique because chunks do not overlap. A hit
        // moves to the front, so the back is always the least recently used.
        for (auto it = cache_.begin(); it != cache_.end(); ++it) {
            if (it->first != c.start) continue;
            cache_.splice(cache_.begin(), cache_, it);
            return &cache_.front().second;
        }
        // For compressed types ParseTable bounded fileLength by kMaxPacked, which bounds this
        // allocation.
        std::vector<std::uint8_t> packed(c.fileLength);
        if (!file_->Read(c.fileOffset, packed.data(), packed.size())) {
            Fail("a chunk of the disk image is cut short", c);
            return nullptr;
        }
        std::vector<std::uint8_t> bytes(c.length);
        bool ok = false;
        if (c.type == kZlib) {
            // The check on got makes a stream that ends early fail, even when zlib reports
            // success.
            uLongf got = static_cast<uLongf>(bytes.size());
            ok = ::uncompress(bytes.data(), &got, packed.data(),
                              static_cast<uLong>(packed.size())) == Z_OK &&
                 got == bytes.size();
        }
        if (c.type == kADC) ok = Adc(packed, &bytes);
#ifdef SW_HAVE_BZIP2
        if (c.type == kBzip2) {
            unsigned got = static_cast<unsigned>(bytes.size());
            // The two zeros select the normal (not low-memory) mode and no diagnostic output.
            ok = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(bytes.data()), &got,
                                            reinterpret_cast<char*>(packed.data()),
                                            static_cast<unsigned>(packed.size()), 0, 0) == BZ_OK &&
                 got == bytes.size();
        }
#endif
        if (!ok) {
            // The article fits the type name: "an ADC", but "a zlib".
            Fail(std::string(c.type == kADC ? "an " : "a ") + TypeName(c.type) +
                     " chunk of the disk image does not decompress",
                 c);
            return nullptr;
        }
        cached_ += bytes.size();
        cache_.emplace_front(c.start, std::move(bytes));
        // The chunk just added is never evicted. A 40 MiB chunk therefore stays cached alone, and
        // leaves once a 1 MiB chunk arrives, since 41 MiB then exceeds kCachedBytes.
        while (cache_.size() > 1 && (cache_.size() > kCachedChunks || cached_ > kCachedBytes)) {
            cached_ -= cache_.back().second.size();
            cache_.pop_back();
        }
        return &cache_.front().second;
    }

    // Only the first failure is kept. Volume::Open shares this string and reports it when opening
    // the volume fails.
    void Fail(const std::string& what, const Chunk& c) const {
        if (failure_ && failure_->empty())
            *failure_ = what + " (disk bytes " + std::to_string(c.start) + " to " +
                        std::to_string(c.start + c.length) + ")";
    }

    std::unique_ptr<Source> file_;
    std::vector<Chunk> chunks_;  // by disk offset, not overlapping, none empty
    std::uint64_t size_;
    mutable std::mutex mutex_;
    // Pairs of (chunk start, decompressed bytes), most recently used first.
    mutable std::list<std::pair<std::uint64_t, std::vector<std::uint8_t>>> cache_;
    mutable std::uint64_t cached_ = 0;      // bytes in cache_
    std::shared_ptr<std::string> failure_;  // written with mutex_ held
};

// bzip2 counts only when the build has it; for any type not listed, ParseTable rejects the whole
// image.
bool Supported(std::uint32_t type) {
    switch (type) {
        case kZero:
        case kRaw:
        case kFree:
        case kADC:
        case kZlib:
#ifdef SW_HAVE_BZIP2
        case kBzip2:
#endif
            return true;
        default:
            return false;
    }
}

// Appends the chunks of one block table ("mish") to *chunks.
bool ParseTable(const std::vector<std::uint8_t>& t, std::uint64_t forkOffset,
                std::uint64_t forkLength, std::vector<Chunk>* chunks, std::string* error) {
    // 204 bytes of table header come before the entries, which take 40 bytes each.
    if (t.size() < 204 || std::memcmp(t.data(), "mish", 4) != 0) {
        *error = "a block table of the disk image is not one";
        return false;
    }
    Bytes table(t.data(), t.size());
    const std::uint64_t firstSector = table.U64(8);
    const std::uint64_t dataOffset = table.U64(24);
    const std::uint32_t count = table.U32(200);
    // Dividing, rather than multiplying count by 40, keeps a huge count from wrapping.
    if (count > (t.size() - 204) / 40) {
        *error = "a block table of the disk image is cut short";
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        Bytes e = table.Sub(204 + std::size_t{i} * 40, 40);
        Chunk c;
        c.type = e.U32(0);
        if (c.type == kComment || c.type == kEnd) continue;
        const std::uint64_t sector = e.U64(8), sectors = e.U64(16);
        const std::uint64_t offset = e.U64(24);
        c.fileLength = e.U64(32);
        // Empty runs are dropped, so no chunk in chunks_ has length 0.
        if (sectors == 0) continue;
        if (!Supported(c.type)) {
            *error = "the disk image holds chunks of " + TypeName(c.type) + ", which are not read";
            return false;
        }
        // Sector numbers and sizes small enough that no sum below wraps.
        constexpr std::uint64_t kMaxSectors = std::uint64_t{1} << 48;
        // Each value stays below 2^48, so their sum stays below 2^49 and times 512 below 2^58: no
        // product below wraps.
        if (firstSector >= kMaxSectors || sector >= kMaxSectors || sectors >= kMaxSectors) {
            *error = "a chunk of the disk image lies outside it";
            return false;
        }
        // With firstSector 100 and sector 4, the chunk starts at 104 * 512 = 53248.
        c.start = (firstSector + sector) * kSector;
        c.length = sectors * kSector;
        if (c.type == kZero || c.type == kFree) {
            chunks->push_back(c);
            continue;
        }
        // Subtractions, never sums, so the test that dataOffset + offset + fileLength fits in the
        // fork cannot wrap.
        if (dataOffset > forkLength || offset > forkLength - dataOffset ||
            c.fileLength > forkLength - dataOffset - offset) {
            *error = "a chunk of the disk image points past its data";
            return false;
        }
        if (c.length > kMaxChunk || (c.type != kRaw && c.fileLength > kMaxPacked)) {
            *error = "a chunk of the disk image is too large (" +
                     std::to_string(std::max(c.length, c.fileLength)) + " bytes)";
            return false;
        }
        // This lets ReadChunk read any part of a stored chunk's length from the file.
        if (c.type == kRaw && c.fileLength < c.length) {
            *error = "a stored chunk of the disk image is shorter than its sectors";
            return false;
        }
        c.fileOffset = forkOffset + dataOffset + offset;
        chunks->push_back(c);
    }
    return true;
}

}  // namespace

// Checks the signature only; Volume::Open uses it to choose between a plain disk and a UDIF image.
bool HasUdifTrailer(const Source& file) {
    std::uint8_t sig[4];
    const std::uint64_t size = file.Size();
    return size >= kTrailer && file.Read(size - kTrailer, sig, 4) &&
           std::memcmp(sig, "koly", 4) == 0;
}

std::unique_ptr<Source> OpenUdif(std::unique_ptr<Source> file, std::string* error,
                                 std::shared_ptr<std::string> failure) {
    const std::uint64_t size = file->Size();
    std::uint8_t k[kTrailer];
    if (size < kTrailer || !file->Read(size - kTrailer, k, kTrailer) ||
        std::memcmp(k, "koly", 4) != 0) {
        *error = "the disk image's trailer is missing";
        return nullptr;
    }
    // The fork and the property list must both lie before the trailer.
    const std::uint64_t body = size - kTrailer;
    Bytes trailer(k, kTrailer);
    const std::uint64_t forkOffset = trailer.U64(24), forkLength = trailer.U64(32);
    const std::uint64_t xmlOffset = trailer.U64(216), xmlLength = trailer.U64(224);
    const std::uint64_t sectors = trailer.U64(492);
    if (trailer.U32(8) != kTrailer || forkOffset > body || forkLength > body - forkOffset) {
        *error = "the disk image's trailer does not describe it";
        return nullptr;
    }
    if (xmlLength == 0 || xmlOffset > body || xmlLength > body - xmlOffset ||
        xmlLength > kMaxPlist) {
        *error = "the disk image's property list lies outside it";
        return nullptr;
    }
    // This bound keeps sectors * kSector below from wrapping: 2^48 * 512 is 2^57.
    if (sectors > (std::uint64_t{1} << 48)) {
        *error = "the disk image claims " + std::to_string(sectors) + " sectors";
        return nullptr;
    }
    // kMaxPlist bounds this allocation.
    std::string xml(xmlLength, '\0');
    if (!file->Read(xmlOffset, xml.data(), xml.size())) {
        *error = "the disk image's property list cannot be read";
        return nullptr;
    }
    std::vector<std::string_view> blocks;
    if (!BlkxData(xml, &blocks)) {
        *error = "the disk image's property list has no block tables";
        return nullptr;
    }
    std::vector<Chunk> chunks;
    for (std::string_view text : blocks) {
        std::vector<std::uint8_t> table;
        if (!Base64(text, &table)) {
            *error = "a block table of the disk image is not base64";
            return nullptr;
        }
        // Chunks from every table go into one list, which is sorted below.
        if (!ParseTable(table, forkOffset, forkLength, &chunks, error)) return nullptr;
    }
    // Sorting, then checking for overlap, gives chunks_ the order that UdifSource::Read's binary
    // search needs.
    std::sort(chunks.begin(), chunks.end(),
              [](const Chunk& a, const Chunk& b) { return a.start < b.start; });
    std::uint64_t end = 0;
    for (const Chunk& c : chunks) {
        // Adjacent chunks, where one starts exactly at the previous end, are allowed.
        if (c.start < end) {
            *error = "chunks of the disk image overlap";
            return nullptr;
        }
        end = c.start + c.length;
    }
    // The disk is as long as the trailer says, or as its chunks reach.
    const std::uint64_t diskSize = std::max(end, sectors * kSector);
    // The UdifSource takes ownership of the file source.
    return std::make_unique<UdifSource>(std::move(file), std::move(chunks), diskSize,
                                        std::move(failure));
}

}  // namespace sw::hfs
