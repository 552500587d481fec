// Forks: extents (the catalog's first ones, then the overflow file's), reads
// through them, and the walk over a B-tree's leaf nodes that the catalog and
// the overflow file are read with.
#include <algorithm>
#include <unordered_set>

#include "platform/hfs/Internal.h"

namespace sw::hfs {
namespace {

// Records in a node begin no earlier than this offset, and the B-tree header record starts right
// here in node 0.
constexpr std::size_t kNodeDescriptorSize = 14;
// The node kind byte at offset 8 is read signed, so a leaf node shows as -1.
constexpr std::int8_t kLeafNode = -1;

// The file ID goes in the high bits and the fork type in the low byte, so file 20's resource fork
// (0xFF) keys as 0x14FF; ReadOverflow fills overflow_ and ResolveExtents looks it up under this
// same key.
std::uint64_t OverflowKey(std::uint32_t fileID, std::uint8_t forkType) {
    return static_cast<std::uint64_t>(fileID) << 8 | forkType;
}

std::string Number(std::uint64_t n) {
    return std::to_string(n);
}

}  // namespace

// Eight 32-bit extents (an HFS+ extent record) at `at`, up to the first empty one.
void ParseExtentsPlus(Bytes& b, std::size_t at, ForkInfo* fork) {
    // The count is reset, so a reused ForkInfo is not appended to. The loop stops at the first
    // extent with no blocks, and any extents after that one are ignored.
    fork->extentCount = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        // Each extent takes 8 bytes: the start block, then the block count. A read past the span
        // gives zeros, which ends the loop and marks b as overrun.
        const Extent e{b.U32(at + i * 8), b.U32(at + 4 + i * 8)};
        if (e.blockCount == 0) break;
        fork->extents[fork->extentCount++] = e;
    }
}

ForkInfo ParseForkPlus(Bytes& b, std::size_t at, std::uint32_t blockSize) {
    ForkInfo fork;
    fork.logicalSize = b.U64(at);
    // The total block count sits at at+12 and the extents at at+16. For example, 3 blocks of 4096
    // bytes give a physicalSize of 12288.
    fork.physicalSize = static_cast<std::uint64_t>(b.U32(at + 12)) * blockSize;
    ParseExtentsPlus(b, at + 16, &fork);
    return fork;
}

ForkInfo ParseForkHFS(Bytes& b, std::size_t extentsAt, std::uint32_t logicalSize,
                      std::uint32_t physicalSize) {
    ForkInfo fork;
    fork.logicalSize = logicalSize;
    fork.physicalSize = physicalSize;
    for (std::size_t i = 0; i < 3; ++i) {
        // HFS extents take 4 bytes each: a 16-bit start block and a 16-bit count, at most three of
        // them.
        const Extent e{b.U16(extentsAt + i * 4), b.U16(extentsAt + 2 + i * 4)};
        if (e.blockCount == 0) break;
        fork.extents[fork.extentCount++] = e;
    }
    return fork;
}

bool Volume::Private::ResolveExtents(const Volume& v, const ForkInfo& fork, std::uint32_t fileID,
                                     std::uint8_t forkType, std::vector<FileExtent>* out,
                                     std::string* error) {
    out->clear();
    std::uint64_t covered = 0;
    auto add = [&](const Extent& e) {
        // The sum is taken in 64 bits, so a start near UINT32_MAX plus its count cannot wrap past
        // the check.
        if (static_cast<std::uint64_t>(e.startBlock) + e.blockCount > v.totalBlocks_) {
            *error = "an extent of catalog node " + Number(fileID) + " lies beyond the volume's " +
                     Number(v.totalBlocks_) + " blocks";
            return false;
        }
        // Each extent begins at the fork block where the ones before it end, so `out` stays sorted
        // by fileBlock, which ReadExtents' binary search depends on.
        out->push_back({covered, e});
        covered += e.blockCount;
        return true;
    };
    for (const Extent& e : v.Extents(fork)) {
        if (!add(e)) return false;
    }
    // This rounds the block count up. A logical size of 5000 with 4096-byte blocks needs 2 blocks.
    const std::uint64_t needed = (fork.logicalSize + v.blockSize_ - 1) / v.blockSize_;
    if (covered < needed) {
        // The overflow list is sorted by start block (ReadOverflow sorts it), and only an entry
        // starting exactly at `covered` extends the fork.
        auto it = v.overflow_.find(OverflowKey(fileID, forkType));
        if (it != v.overflow_.end()) {
            for (const auto& [start, extent] : it->second) {
                if (covered >= needed) break;
                if (start < covered) continue;  // repeats what is covered
                if (start > covered) break;     // a gap: the rest cannot be placed
                if (!add(extent)) return false;
            }
        }
    }
    // The fork fails when it is still short after the overflow extents, whether because the
    // overflow file has no list for the key or because a gap ended the loop.
    if (covered < needed) {
        *error = "the extents of catalog node " + Number(fileID) + " hold " + Number(covered) +
                 " of its " + Number(needed) + " blocks";
        return false;
    }
    return true;
}

bool Volume::Private::ReadExtents(const Volume& v, const std::vector<FileExtent>& extents,
                                  std::uint64_t logicalSize, std::uint64_t offset, void* buffer,
                                  std::size_t length, std::size_t* read, std::string* error) {
    *read = 0;
    // An offset at or past the end reads nothing and still succeeds, with *read equal to 0.
    if (offset >= logicalSize) return true;
    std::uint64_t remaining = std::min<std::uint64_t>(length, logicalSize - offset);
    auto* out = static_cast<std::uint8_t*>(buffer);
    const std::uint64_t bs = v.blockSize_;
    while (remaining > 0) {
        const std::uint64_t fileBlock = offset / bs;
        // upper_bound finds the first extent starting after fileBlock, and the one before it holds
        // the block. With extents at fork blocks 0 (3 blocks) and 3 (2 blocks), block 4 gives
        // end(), and stepping back gives the extent at 3.
        auto it = std::upper_bound(
            extents.begin(), extents.end(), fileBlock,
            [](std::uint64_t block, const FileExtent& e) { return block < e.fileBlock; });
        if (it == extents.begin()) {
            *error = "a fork has no extent at block " + Number(fileBlock);
            return false;
        }
        --it;
        const std::uint64_t extentEnd = (it->fileBlock + it->extent.blockCount) * bs;
        // The block lies past the end of its extent, which happens when the extents do not reach
        // the requested offset.
        if (offset >= extentEnd) {
            *error = "a fork has no extent at block " + Number(fileBlock);
            return false;
        }
        const std::uint64_t chunk = std::min(remaining, extentEnd - offset);
        // Take bs 4096, an extent at fork block 3 with startBlock 100, and offset 13000. The
        // position is firstBlockOffset_ + 409600 + (13000 - 12288).
        const std::uint64_t physical =
            v.firstBlockOffset_ + it->extent.startBlock * bs + (offset - it->fileBlock * bs);
        if (!v.source_->Read(physical, out, static_cast<std::size_t>(chunk))) {
            *error = "an extent points past the end of the image";
            return false;
        }
        out += chunk;
        offset += chunk;
        remaining -= chunk;
        *read += static_cast<std::size_t>(chunk);
    }
    return true;
}

bool Volume::Private::WalkLeaves(const Volume& v, const ForkInfo& fork, std::uint32_t fileID,
                                 std::uint8_t* keyCompareType,
                                 const std::function<bool(Bytes record, std::uint64_t at)>& leaf,
                                 std::string* error) {
    const char* tree = fileID == kCatalogFileID ? "catalog" : "extents overflow file";
    std::vector<FileExtent> extents;
    if (!ResolveExtents(v, fork, fileID, kDataForkType, &extents, error)) return false;
    // The buffer holds the 14-byte node descriptor plus the header record's first 106 bytes, which
    // is enough for every field read below.
    std::uint8_t header[kNodeDescriptorSize + 106];
    std::size_t got = 0;
    if (!ReadExtents(v, extents, fork.logicalSize, 0, header, sizeof header, &got, error)) {
        return false;
    }
    // A short read leaves got below the buffer size, and the overrun check below catches any field
    // that falls outside what was read.
    Bytes h(header, got);
    const std::uint32_t firstLeaf = h.U32(kNodeDescriptorSize + 10);
    const std::uint32_t nodeSize = h.U16(kNodeDescriptorSize + 18);
    std::uint64_t totalNodes = h.U32(kNodeDescriptorSize + 22);
    if (keyCompareType) *keyCompareType = h.U8(kNodeDescriptorSize + 37);
    // Node 0 must have kind 1, the header node.
    if (h.overrun() || h.U8(8) != 1) {
        *error = std::string("the ") + tree + " has no header node";
        return false;
    }
    // HFS nodes must be 512 bytes. HFS+ and HFSX nodes must be a power of two from 512 to 32768;
    // nodeSize & (nodeSize - 1) is zero only for a power of two.
    const bool sizeOk = v.format_ == Format::kHFS ? nodeSize == 512
                                                  : nodeSize >= 512 && nodeSize <= 32768 &&
                                                        (nodeSize & (nodeSize - 1)) == 0;
    if (!sizeOk) {
        *error = std::string("the ") + tree + "'s node size " + Number(nodeSize) + " is not valid";
        return false;
    }
    // A header may claim more nodes than the fork holds: the fork decides.
    totalNodes = std::min<std::uint64_t>(totalNodes, fork.logicalSize / nodeSize);
    // Leaves mostly follow one another: they are read a window of nodes at
    // a time, one read instead of one per node.
    constexpr std::uint64_t kWindowNodes = 64;
    std::vector<std::uint8_t> window;
    std::uint64_t windowFirst = 0, windowNodes = 0;
    // Every node visited is remembered, so a forward link back to an earlier leaf ends the walk
    // with an error instead of looping.
    std::unordered_set<std::uint32_t> visited;
    for (std::uint32_t n = firstLeaf; n != 0;) {
        if (n >= totalNodes) {
            *error = std::string("the ") + tree + " links to node " + Number(n) + ", beyond its " +
                     Number(totalNodes) + " nodes";
            return false;
        }
        if (!visited.insert(n).second) {
            *error = std::string("the ") + tree + "'s leaf nodes link back to node " + Number(n);
            return false;
        }
        if (n < windowFirst || n >= windowFirst + windowNodes) {
            windowFirst = n;
            // The window never reaches past totalNodes, so it stays inside the fork.
            windowNodes = std::min(kWindowNodes, totalNodes - n);
            window.resize(windowNodes * nodeSize);
            std::string scratch;
            // This error is thrown away, because a failed window read falls back to reading the
            // node alone.
            if (!ReadExtents(v, extents, fork.logicalSize, windowFirst * nodeSize, window.data(),
                             window.size(), &got, &scratch) ||
                got != window.size()) {
                // Part of the window is unreadable: this node alone decides.
                windowNodes = 1;
                window.resize(nodeSize);
                if (!ReadExtents(v, extents, fork.logicalSize, windowFirst * nodeSize,
                                 window.data(), nodeSize, &got, error))
                    return false;
                // The window shrinks to what was read, so a short node fails the size check below.
                window.resize(got);
            }
        }
        const std::size_t from = (n - windowFirst) * nodeSize;
        got = std::min<std::size_t>(nodeSize, window.size() - from);
        Bytes b(window.data() + from, got);
        if (got != nodeSize || static_cast<std::int8_t>(b.U8(8)) != kLeafNode) {
            *error = std::string("node ") + Number(n) + " of the " + tree + " is not a leaf node";
            return false;
        }
        // The offset table runs backward from the node's end: record i's offset is at nodeSize -
        // 2(i+1), and the entry after the last record is the free-space offset.
        const std::size_t records = b.U16(10);
        const std::size_t tableStart = nodeSize - 2 * (records + 1);
        // The table must fit between the descriptor and the node's end. For a 512-byte node that
        // allows at most 248 records; tableStart is used only after this check passes.
        if (2 * (records + 1) > nodeSize - kNodeDescriptorSize) {
            *error = std::string("node ") + Number(n) + " of the " + tree + " claims " +
                     Number(records) + " records";
            return false;
        }
        for (std::size_t i = 0; i < records; ++i) {
            const std::size_t start = b.U16(nodeSize - 2 * (i + 1));
            std::size_t end = b.U16(nodeSize - 2 * (i + 2));
            if (end > tableStart) end = tableStart;  // the free-space offset may lie
            // A record may not overlap the descriptor, and it must have at least one byte.
            if (start < kNodeDescriptorSize || start >= end) {
                *error = std::string("record ") + Number(i) + " of node " + Number(n) + " of the " +
                         tree + " lies outside the node";
                return false;
            }
            // When `leaf` returns false the walk stops early and still counts as success. The
            // offset passed along is the record's position in the fork.
            if (!leaf(b.Sub(start, end - start), std::uint64_t{n} * nodeSize + start)) return true;
        }
        // The forward link is at descriptor offset 0, and a link of 0 ends the loop.
        n = b.U32(0);
    }
    return true;
}

bool Volume::Private::ReadOverflow(Volume& v, const ForkInfo& extentsFork, std::string* error) {
    // An empty overflow file means no fork has overflow extents.
    if (extentsFork.logicalSize == 0) return true;
    const bool plus = v.format_ != Format::kHFS;
    const bool ok = WalkLeaves(
        v, extentsFork, kExtentsFileID, nullptr,
        [&](Bytes r, std::uint64_t) {
            std::uint8_t forkType;
            std::uint32_t fileID;
            std::uint64_t start;
            ForkInfo f;
            if (plus) {
                // An HFS+ key is a 16-bit key length of at least 10, the fork type at 2, the file
                // ID at 4, and the start block at 8. The extent record follows at 12.
                if (r.U16(0) < 10) return true;
                forkType = r.U8(2);
                fileID = r.U32(4);
                start = r.U32(8);
                ParseExtentsPlus(r, 12, &f);
            } else {
                // An HFS key is a key-length byte of at least 7, the fork type at 1, the file ID
                // at 2, and a 16-bit start block at 6. Three extents follow at 8.
                if (r.U8(0) < 7) return true;
                forkType = r.U8(1);
                fileID = r.U32(2);
                start = r.U16(6);
                f = ParseForkHFS(r, 8, 0, 0);
            }
            if (r.overrun()) return true;  // a record cut short adds nothing
            auto& list = v.overflow_[OverflowKey(fileID, forkType)];
            for (const Extent& e : Extents(f)) {
                // Each extent gets its own start block. A record starting at 10 with extents of 4
                // and 6 blocks gives entries at 10 and 14.
                list.push_back({static_cast<std::uint32_t>(start), e});
                start += e.blockCount;
                // Starts are kept as 32-bit values, so the record's remaining extents are dropped
                // once the next start would not fit.
                if (start > UINT32_MAX) break;
            }
            return true;
        },
        error);
    // The sort runs even when the walk failed. Being stable, it keeps leaf order among equal
    // starts, so ResolveExtents uses the first of any duplicates and skips the rest.
    for (auto& [key, list] : v.overflow_) {
        std::stable_sort(list.begin(), list.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    return ok;
}

bool Volume::ReadFork(const Item& item, bool resourceFork, std::uint64_t offset, void* buffer,
                      std::size_t length, std::size_t* read, std::string* error) const {
    const Details d = Detail(item, kForksPart);
    const ForkInfo& fork = resourceFork ? d.rsrc : d.data;
    std::vector<FileExtent> extents;
    // A hard link's forks belong to the file it links to, so that file's ID keys the overflow
    // lookup; forkID 0 falls back to the item's own ID.
    if (!Private::ResolveExtents(*this, fork, d.forkID ? d.forkID : item.id,
                                 resourceFork ? kResourceForkType : kDataForkType, &extents,
                                 error)) {
        return false;
    }
    return Private::ReadExtents(*this, extents, fork.logicalSize, offset, buffer, length, read,
                                error);
}

bool Volume::ReadWholeFork(const Item& item, bool resourceFork, std::size_t limit,
                           std::vector<std::uint8_t>* bytes, std::string* error) const {
    const Details d = Detail(item, kForksPart);
    const ForkInfo& fork = resourceFork ? d.rsrc : d.data;
    // The limit is checked before the buffer is sized, so a large logicalSize never allocates.
    if (fork.logicalSize > limit) {
        *error = "the fork is larger than " + Number(limit) + " bytes";
        return false;
    }
    bytes->resize(static_cast<std::size_t>(fork.logicalSize));
    std::size_t got = 0;
    if (!ReadFork(item, resourceFork, 0, bytes->data(), bytes->size(), &got, error)) return false;
    // The vector shrinks to the bytes actually read, since ReadFork may stop short.
    bytes->resize(got);
    return true;
}

}  // namespace sw::hfs
