// The FSRef layout and the directory-ID table: how folders get their
// directory IDs and how an FSRef names a file or folder (docs/file-system.md,
// Identities). Private to the catalog.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Files.h"
#include "platform/posix/CatalogInternal.h"

namespace sw::posix::catalog {

// --- FSRef layout -------------------------------------------------------------
// 0 magic, 1 flags, 2-3 vRefNum, 4-7 ID (a folder: its own directory ID; a
// file: its parent's), 8-15 inode, 16 name length, 17-79 name (POSIX bytes,
// present when the name has at most 63 bytes; else found by inode).
constexpr UInt8 kRefMagic = 0xC7;

constexpr UInt8 kRefDirectory = 0x01;

constexpr UInt8 kRefNameStored = 0x02;

constexpr std::size_t kRefNameOffset = 17;

constexpr std::size_t kRefNameMax = sizeof(FSRef::hidden) - kRefNameOffset;  // 63

struct RefFields {
    UInt8 flags = 0;
    SInt16 vRefNum = 0;
    SInt32 id = 0;
    std::uint64_t ino = 0;
    std::string_view name;  // empty when not stored
};

inline void PackRef(const RefFields& f, FSRef& ref) {
    std::memset(ref.hidden, 0, sizeof ref.hidden);
    ref.hidden[0] = kRefMagic;
    UInt8 flags = f.flags & kRefDirectory;
    if (!f.name.empty() && f.name.size() <= kRefNameMax) flags |= kRefNameStored;
    ref.hidden[1] = flags;
    std::memcpy(ref.hidden + 2, &f.vRefNum, 2);
    std::memcpy(ref.hidden + 4, &f.id, 4);
    std::memcpy(ref.hidden + 8, &f.ino, 8);
    if (flags & kRefNameStored) {
        ref.hidden[16] = static_cast<UInt8>(f.name.size());
        std::memcpy(ref.hidden + kRefNameOffset, f.name.data(), f.name.size());
    }
}

inline bool UnpackRef(const FSRef* ref, RefFields& f) {
    if (!ref || ref->hidden[0] != kRefMagic) return false;
    f.flags = ref->hidden[1];
    std::memcpy(&f.vRefNum, ref->hidden + 2, 2);
    std::memcpy(&f.id, ref->hidden + 4, 4);
    std::memcpy(&f.ino, ref->hidden + 8, 8);
    const std::size_t len = ref->hidden[16];
    if (len > kRefNameMax || f.vRefNum >= 0 || f.id < kRootDirID) return false;
    if (f.flags & kRefNameStored) {
        if (len == 0) return false;
        f.name = std::string_view(reinterpret_cast<const char*>(ref->hidden + kRefNameOffset), len);
    }
    return true;
}

// --- Directory table -----------------------------------------------------------------
struct DirNode {
    FSVolumeRefNum vRefNum;
    SInt32 parent;
    std::string name;  // POSIX name in the parent
    std::uint64_t ino;
};

// Folders by ID (dense, from 16: a deque indexed by ID, whose elements never
// move) and by (volume, parent, name) in an open-addressing table of IDs. A
// walk interns every folder it lists, so this is on the hot path: no node
// allocation per folder, and a lookup is one probe in a flat array.
class DirectoryTable {
  public:
    SInt32 Intern(FSVolumeRefNum vRefNum, SInt32 parent, std::string_view name, std::uint64_t ino) {
        if ((nodes_.size() + 1) * 4 > slots_.size() * 3) Grow();
        const std::uint32_t hash = Hash(vRefNum, parent, name);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.id == 0) {
                if (next_ == INT32_MAX) return 0;
                const SInt32 id = next_++;
                nodes_.push_back(DirNode{vRefNum, parent, std::string(name), ino});
                slot = {hash, id};
                return id;
            }
            if (slot.hash != hash) continue;
            DirNode& n = nodes_[static_cast<std::size_t>(slot.id - kFirstID)];
            if (n.vRefNum == vRefNum && n.parent == parent && n.name == name) {
                n.ino = ino;  // replaced by a new folder of the same name
                return slot.id;
            }
        }
    }
    const DirNode* Find(FSVolumeRefNum vRefNum, SInt32 id) const {
        if (id < kFirstID || id >= next_) return nullptr;
        const DirNode& n = nodes_[static_cast<std::size_t>(id - kFirstID)];
        return n.vRefNum == vRefNum ? &n : nullptr;
    }

  private:
    static constexpr SInt32 kFirstID = 16;  // below are reserved: 1 root's parent, 2 root
    struct Slot {
        std::uint32_t hash = 0;
        SInt32 id = 0;  // 0: empty
    };
    static std::uint32_t Hash(FSVolumeRefNum v, SInt32 parent, std::string_view name) {
        std::uint64_t h = std::hash<std::string_view>{}(name);
        h ^= (static_cast<std::uint64_t>(static_cast<std::uint16_t>(v)) << 32) ^
             static_cast<std::uint32_t>(parent);
        h *= 0x9E3779B97F4A7C15ULL;
        return static_cast<std::uint32_t>(h >> 32);
    }
    void Grow() {
        std::vector<Slot> bigger(slots_.empty() ? 1024 : slots_.size() * 2);
        const std::size_t mask = bigger.size() - 1;
        for (const Slot& s : slots_) {
            if (s.id == 0) continue;
            std::size_t i = s.hash & mask;
            while (bigger[i].id != 0) i = (i + 1) & mask;
            bigger[i] = s;
        }
        slots_.swap(bigger);
    }
    std::deque<DirNode> nodes_;
    std::vector<Slot> slots_;
    SInt32 next_ = kFirstID;
};

DirectoryTable& Dirs();

inline void MakeDirRef(FSVolumeRefNum vRefNum, SInt32 dirID, FSRef& ref) {
    RefFields f;
    f.flags = kRefDirectory;
    f.vRefNum = vRefNum;
    f.id = dirID;
    if (const DirNode* n = Dirs().Find(vRefNum, dirID)) {
        f.ino = n->ino;
        f.name = n->name;
    }
    PackRef(f, ref);
}

inline void MakeFileRef(FSVolumeRefNum vRefNum, SInt32 parentID, std::string_view name,
                        std::uint64_t ino, FSRef& ref) {
    RefFields f;
    f.vRefNum = vRefNum;
    f.id = parentID;
    f.ino = ino;
    f.name = name;
    PackRef(f, ref);
}

}  // namespace sw::posix::catalog
