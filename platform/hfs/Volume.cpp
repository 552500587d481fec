// Opening a volume: its header, the overflow extents, the whole catalog read
// from the leaf nodes in catalog order, then checked into one tree.
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>

#include "platform/MacRoman.h"
#include "platform/hfs/Internal.h"

namespace sw::hfs {
namespace {

constexpr std::uint8_t kBinaryCompare = 0xBC;  // an HFSX catalog compares names as numbers

enum RecordType : std::uint16_t { kFolder = 1, kFile = 2 };

std::u16string RomanToUnicode(const std::string& roman) {
    std::u16string out;
    out.reserve(roman.size());
    for (unsigned char c : roman) out.push_back(MacRomanToUnicode(c));
    return out;
}

void CopyInfo(Bytes& b, std::size_t at, std::array<std::uint8_t, 16>* out) {
    if (!b.Has(at, 16)) {
        b.U8(b.size());  // marks the overrun
        return;
    }
    std::copy_n(b.data() + at, 16, out->begin());
}

// The private folders HFS+ keeps hard links' files in, hidden by the Finder.
bool IsPrivateFolderName(std::u16string_view name) {
    static const std::u16string files = std::u16string(4, u'\0') + u"HFS+ Private Data";
    static const std::u16string folders = u"HFS+ Private Directory Data\r";
    return name == files || name == folders;
}

// A large catalog is tens of megabytes touched once, in order: in pages of
// 2 MB where the kernel offers them (transparent huge pages on request) the
// first touches fault 512 times less often.
void PreferLargePages(void* data, std::size_t bytes) {
    constexpr std::uintptr_t kHuge = std::uintptr_t{1} << 21;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t last = (start + bytes) & ~(kHuge - 1);
    if (data == nullptr || last <= first) return;
    (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

Volume::~Volume() = default;

bool Volume::Private::ReadCatalog(Volume& v, const ForkInfo& catalogFork, std::string* error) {
    const bool plus = v.format_ != Format::kHFS;
    std::uint8_t compareType = 0;
    // An item record with its thread takes at least this much of the
    // catalog: room for what the catalog (and the image) can hold saves
    // regrowing the item list.
    const std::uint64_t bytes = std::min(catalogFork.logicalSize, v.source_->Size());
    const std::uint64_t fits = bytes / (plus ? 330 : 140);
    v.items_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(fits, 1u << 20)));
    v.names_.reserve(v.items_.capacity() * 16);
    PreferLargePages(v.items_.data(), v.items_.capacity() * sizeof(Item));
    PreferLargePages(v.names_.data(), v.names_.capacity() * sizeof(char16_t));
    const bool ok = WalkLeaves(
        v, catalogFork, kCatalogFileID, &compareType,
        [&](Bytes r) {
            // The key (parent, name), then the record; thread records are
            // passed over before their names are decoded.
            const std::size_t keyLength = plus ? r.U16(0) : r.U8(0);
            const std::size_t nameLength = plus ? r.U16(6) : std::min<std::size_t>(r.U8(6), 31);
            const std::size_t nameAt = plus ? 8 : 7;
            const std::size_t nameBytes = plus ? 2 * nameLength : nameLength;
            if (keyLength < 6 || nameLength > 255 || 6 + nameBytes > keyLength ||
                !r.Has(nameAt, nameBytes))
                return true;
            const std::size_t at = plus ? keyLength + 2 : (keyLength + 2) & ~std::size_t{1};
            const std::uint16_t type = plus ? r.U16(at) : r.U8(at);
            if (type != kFolder && type != kFile) return true;
            Item item;
            item.parentID = r.U32(2);
            if (v.names_.size() + nameLength > UINT32_MAX) return true;
            item.nameOffset = static_cast<std::uint32_t>(v.names_.size());
            item.nameLength = static_cast<std::uint16_t>(nameLength);
            if (plus) {
                // In bounds (checked above): one resize, no check per unit.
                const std::uint8_t* units = r.data() + 8;
                const std::size_t start = v.names_.size();
                v.names_.resize(start + nameLength);
                char16_t* out = v.names_.data() + start;
                for (std::size_t i = 0; i < nameLength; ++i)
                    out[i] = static_cast<char16_t>(units[2 * i] << 8 | units[2 * i + 1]);
            } else {
                v.romanNames_.append(r.data() + nameAt, r.data() + nameAt + nameLength);
                for (std::size_t i = 0; i < nameLength; ++i)
                    v.names_.push_back(MacRomanToUnicode(r.data()[nameAt + i]));
            }
            if (plus) {
                // HFS+ folder and file records share the layout of their
                // ID, dates and Finder information.
                item.isFolder = type == kFolder;
                item.id = r.U32(at + 8);
                item.createDate = r.U32(at + 12);
                item.modifyDate = r.U32(at + 16);
                item.attributeModDate = r.U32(at + 20);
                CopyInfo(r, at + 48, &item.finderInfo);
                CopyInfo(r, at + 64, &item.extFinderInfo);
                if (item.isFolder) {
                    item.valence = r.U32(at + 4);
                } else {
                    item.special = r.U32(at + 44);
                    if (!r.Has(at, 248)) return true;
                    item.data = ParseForkPlus(r, at + 88, v.blockSize_, &v.extentPool_);
                    item.rsrc = ParseForkPlus(r, at + 168, v.blockSize_, &v.extentPool_);
                }
            } else if (type == kFolder) {
                item.isFolder = true;
                item.valence = r.U16(at + 4);
                item.id = r.U32(at + 6);
                item.createDate = LocalMacDateToUTC(r.U32(at + 10));
                item.modifyDate = LocalMacDateToUTC(r.U32(at + 14));
                item.attributeModDate = item.modifyDate;
                CopyInfo(r, at + 22, &item.finderInfo);
                CopyInfo(r, at + 38, &item.extFinderInfo);
            } else if (type == kFile) {
                if (!r.Has(at, 102)) return true;
                CopyInfo(r, at + 4, &item.finderInfo);
                item.id = r.U32(at + 20);
                item.data =
                    ParseForkHFS(r, at + 74, r.U32(at + 26), r.U32(at + 30), &v.extentPool_);
                item.rsrc =
                    ParseForkHFS(r, at + 86, r.U32(at + 36), r.U32(at + 40), &v.extentPool_);
                item.createDate = LocalMacDateToUTC(r.U32(at + 44));
                item.modifyDate = LocalMacDateToUTC(r.U32(at + 48));
                item.attributeModDate = item.modifyDate;
                CopyInfo(r, at + 56, &item.extFinderInfo);
            }
            if (r.overrun() || item.id < kRootFolderID) {
                v.names_.resize(item.nameOffset);  // the name goes with its record
                if (!plus) v.romanNames_.resize(item.nameOffset);
                return true;
            }
            v.items_.push_back(std::move(item));
            return true;
        },
        error);
    if (!ok) return false;
    v.caseSensitive_ = v.format_ == Format::kHFSX && compareType == kBinaryCompare;
    return true;
}

// Keeps only the items whose chain of parents reaches the root, each ID once
// (the first record of an ID), so that every walk from the root is finite
// whatever the catalog claims.
bool Volume::Private::CheckTree(Volume& v, std::string* error) {
    auto& index = v.byID_;
    index.clear();
    index.reserve(v.items_.size());
    for (std::size_t i = 0; i < v.items_.size(); ++i)
        index.emplace_back(v.items_[i].id, static_cast<std::uint32_t>(i));
    // Stable: the first record of an ID comes first. (IDs mostly rise in
    // catalog order, which a merge sort takes quickly.)
    std::stable_sort(index.begin(), index.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    index.erase(std::unique(index.begin(), index.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; }),
                index.end());
    constexpr std::size_t kNone = SIZE_MAX;
    // Records come in catalog order, a folder's children together: the
    // last answer is most often the next one's too.
    std::uint32_t lastID = 0;
    std::size_t lastAt = kNone;
    auto position = [&](std::uint32_t id) {
        if (id == lastID && lastAt != kNone) return lastAt;
        auto it = std::lower_bound(index.begin(), index.end(), id,
                                   [](const auto& e, std::uint32_t x) { return e.first < x; });
        const std::size_t at = it != index.end() && it->first == id
                                   ? static_cast<std::size_t>(it - index.begin())
                                   : kNone;
        lastID = id;
        lastAt = at;
        return at;
    };
    const std::size_t root = position(kRootFolderID);
    if (root == kNone || !v.items_[index[root].second].isFolder) {
        *error = "the catalog has no root folder";
        return false;
    }
    enum State : std::uint8_t { kUnknown, kVisiting, kGood, kBad };
    std::vector<std::uint8_t> state(index.size(), kUnknown);
    state[root] = kGood;
    std::vector<std::size_t> chain;
    for (std::size_t k = 0; k < index.size(); ++k) {
        if (state[k] != kUnknown) continue;
        chain.clear();
        std::uint8_t verdict = kBad;
        // Each step marks a position visiting, so the loop ends.
        for (std::size_t at = k;;) {
            if (state[at] != kUnknown) {
                verdict = state[at] == kVisiting ? std::uint8_t{kBad} : state[at];
                break;
            }
            const std::size_t parent = position(v.items_[index[at].second].parentID);
            if (parent == kNone || !v.items_[index[parent].second].isFolder) break;
            state[at] = kVisiting;
            chain.push_back(at);
            at = parent;
        }
        for (std::size_t c : chain) state[c] = verdict;
        if (state[k] == kUnknown) state[k] = kBad;
    }
    // Kept: the first record of each ID whose chain reaches the root, in
    // catalog order (a folder's children listed as the catalog holds them).
    std::vector<bool> kept(v.items_.size(), false);
    for (std::size_t k = 0; k < index.size(); ++k)
        if (k != root && state[k] == kGood) kept[index[k].second] = true;
    for (std::size_t i = 0; i < v.items_.size(); ++i) {
        const Item& item = v.items_[i];
        if (!kept[i]) continue;
        if (item.parentID == kRootFolderID && item.isFolder && IsPrivateFolderName(v.Name(item)))
            continue;
        v.children_[item.parentID].push_back(&item);
    }
    std::size_t good = 0;
    for (std::size_t k = 0; k < index.size(); ++k)
        if (state[k] == kGood) index[good++] = index[k];
    index.resize(good);
    return true;
}

// An HFS+ hard link is a small file of type 'hlnk', creator 'hfs+', whose
// special field numbers a file "iNode<number>" in the hidden private folder:
// the Finder shows the link with that file's forks, dates and Finder
// information, under the link's own name and place.
void Volume::Private::ResolveHardLinks(Volume& v) {
    constexpr std::array<std::uint8_t, 8> kLink = {'h', 'l', 'n', 'k', 'h', 'f', 's', '+'};
    const Item* privateFolder = nullptr;
    for (const auto& [id, index] : v.byID_) {
        const Item& item = v.items_[index];
        if (item.parentID == kRootFolderID && item.isFolder &&
            v.Name(item) == std::u16string(4, u'\0') + u"HFS+ Private Data") {
            privateFolder = &item;
            break;
        }
    }
    if (privateFolder == nullptr) return;
    // The link targets by number, found once: a link is then one lookup,
    // however many links and targets a (hostile) catalog holds.
    std::unordered_map<std::uint32_t, const Item*> targets;
    for (const Item* item : v.Children(privateFolder->id)) {
        const std::u16string_view name = v.Name(*item);
        if (item->isFolder || name.size() <= 5 || name.size() > 15 || name.substr(0, 5) != u"iNode")
            continue;
        std::uint64_t number = 0;
        bool digits = true;
        for (char16_t c : name.substr(5)) {
            digits = digits && c >= u'0' && c <= u'9';
            number = number * 10 + static_cast<std::uint64_t>(c - u'0');
        }
        if (digits && number <= UINT32_MAX)
            targets.emplace(static_cast<std::uint32_t>(number), item);
    }
    for (const auto& [id, index] : v.byID_) {
        Item& link = v.items_[index];
        if (link.isFolder || !std::equal(kLink.begin(), kLink.end(), link.finderInfo.begin()))
            continue;
        auto found = targets.find(link.special);
        if (found == targets.end()) continue;  // a link to nothing stays as it is
        const Item* target = found->second;
        link.data = target->data;
        link.rsrc = target->rsrc;
        link.forkID = target->id;
        link.finderInfo = target->finderInfo;
        link.extFinderInfo = target->extFinderInfo;
        link.createDate = target->createDate;
        link.modifyDate = target->modifyDate;
        link.attributeModDate = target->attributeModDate;
    }
}

std::unique_ptr<Volume> Volume::Open(std::unique_ptr<Source> source, std::string* error) {
    std::string scratch;
    if (!error) error = &scratch;
    Location where;
    if (!source || !LocateVolume(*source, &where)) {
        *error = "no HFS or HFS+ volume found";
        return nullptr;
    }
    std::unique_ptr<Volume> v(new Volume);
    v->source_ = std::move(source);
    v->volumeOffset_ = where.offset;
    std::uint8_t header[512];
    if (!v->source_->Read(where.offset + 1024, header, sizeof header)) {
        *error = "the volume header is cut short";
        return nullptr;
    }
    Bytes b(header, sizeof header);
    ForkInfo extentsFork, catalogFork;
    std::u16string headerName;
    if (where.signature == kSigHFS) {
        v->format_ = Format::kHFS;
        v->blockSize_ = b.U32(20);
        v->totalBlocks_ = b.U16(18);
        v->firstBlockOffset_ = where.offset + static_cast<std::uint64_t>(b.U16(28)) * 512;
        if (v->blockSize_ == 0 || v->blockSize_ % 512 != 0) {
            *error = "the volume's block size " + std::to_string(v->blockSize_) + " is not valid";
            return nullptr;
        }
        const std::size_t nameLength = std::min<std::size_t>(b.U8(36), 27);
        headerName = RomanToUnicode(std::string(reinterpret_cast<char*>(header) + 37, nameLength));
        extentsFork = ParseForkHFS(b, 134, b.U32(130), b.U32(130), &v->extentPool_);
        catalogFork = ParseForkHFS(b, 150, b.U32(146), b.U32(146), &v->extentPool_);
    } else {
        v->format_ = where.signature == kSigHFSX ? Format::kHFSX : Format::kHFSPlus;
        v->blockSize_ = b.U32(40);
        v->totalBlocks_ = b.U32(44);
        v->firstBlockOffset_ = where.offset;
        const std::uint32_t bs = v->blockSize_;
        if (bs < 512 || bs > (1u << 26) || (bs & (bs - 1)) != 0) {
            *error = "the volume's block size " + std::to_string(bs) + " is not valid";
            return nullptr;
        }
        extentsFork = ParseForkPlus(b, 192, bs, &v->extentPool_);
        catalogFork = ParseForkPlus(b, 272, bs, &v->extentPool_);
    }
    if (!Private::ReadOverflow(*v, extentsFork, error)) return nullptr;
    if (!Private::ReadCatalog(*v, catalogFork, error)) return nullptr;
    if (!Private::CheckTree(*v, error)) return nullptr;
    if (v->format_ != Format::kHFS) Private::ResolveHardLinks(*v);
    const Item* root = v->Find(kRootFolderID);
    v->name_ = v->Name(*root).empty() ? headerName : std::u16string(v->Name(*root));
    return v;
}

const Item* Volume::Find(std::uint32_t id) const {
    auto it = std::lower_bound(byID_.begin(), byID_.end(), id,
                               [](const auto& e, std::uint32_t x) { return e.first < x; });
    return it != byID_.end() && it->first == id ? &items_[it->second] : nullptr;
}

const std::vector<const Item*>& Volume::Children(std::uint32_t folderID) const {
    static const std::vector<const Item*> none;
    auto it = children_.find(folderID);
    return it == children_.end() ? none : it->second;
}

const Item* Volume::Lookup(std::uint32_t folderID, std::u16string_view name) const {
    const auto& entries = Children(folderID);
    {
        std::lock_guard lock(lookupMutex_);
        auto [folder, made] = exactNames_.try_emplace(folderID);
        if (made) {
            folder->second.reserve(entries.size());
            for (const Item* item : entries) folder->second.emplace(Name(*item), item);
        }
        auto found = folder->second.find(name);
        if (found != folder->second.end()) return found->second;
    }
    if (caseSensitive_) return nullptr;
    const std::u16string folded = FoldName(name);
    for (const Item* item : entries) {
        if (FoldName(Name(*item)) == folded) return item;
    }
    return nullptr;
}

bool Volume::PathOf(std::uint32_t id, std::vector<const Item*>* path) const {
    path->clear();
    // CheckTree left only chains that reach the root; the bound is a second guard.
    for (std::size_t steps = 0; id != kRootFolderID; ++steps) {
        const Item* item = Find(id);
        if (!item || steps > items_.size()) return false;
        path->push_back(item);
        id = item->parentID;
    }
    std::reverse(path->begin(), path->end());
    return true;
}

}  // namespace sw::hfs
