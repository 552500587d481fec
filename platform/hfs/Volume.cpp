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

// What a record's body must hold for its item to be kept (its fields are
// then decoded on demand without a check of their own).
constexpr std::size_t kPlusFolderBody = 80;  // through the extended Finder information
constexpr std::size_t kPlusFileBody = 248;   // through the resource fork's extents
constexpr std::size_t kHFSFolderBody = 54;   // through DXInfo
constexpr std::size_t kHFSFileBody = 102;    // through the resource fork's extents

void CopyInfo(const std::uint8_t* at, std::array<std::uint8_t, 16>* out) {
    std::copy_n(at, 16, out->begin());
}

// Where the Finder information lies in a record's body.
struct InfoAt {
    std::size_t finder, extended;
};
InfoAt FinderInfoAt(bool plus, bool folder) {
    if (plus) return {48, 64};
    return folder ? InfoAt{22, 38} : InfoAt{4, 56};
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
        [&](Bytes r, std::uint64_t recordAt) {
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
            const std::size_t body = plus ? (type == kFolder ? kPlusFolderBody : kPlusFileBody)
                                          : (type == kFolder ? kHFSFolderBody : kHFSFileBody);
            if (!r.Has(at, body)) return true;
            Item item;
            item.isFolder = type == kFolder;
            item.parentID = r.U32(2);
            item.id = plus ? r.U32(at + 8) : r.U32(at + (item.isFolder ? 6 : 20));
            if (item.id < kRootFolderID) return true;
            if (v.names_.size() + nameLength > UINT32_MAX || recordAt + at > UINT32_MAX)
                return true;
            item.record = static_cast<std::uint32_t>(recordAt + at);
            const InfoAt info = FinderInfoAt(plus, item.isFolder);
            CopyInfo(r.data() + at + info.finder, &item.finderInfo);
            CopyInfo(r.data() + at + info.extended, &item.extFinderInfo);
            item.recordLength =
                static_cast<std::uint16_t>(std::min<std::size_t>(r.size() - at, UINT16_MAX));
            item.nameOffset = static_cast<std::uint32_t>(v.names_.size());
            item.nameLength = static_cast<std::uint16_t>(nameLength);
            if (plus) {
                // In bounds (checked above): no check per unit, and the pool
                // written once (a resize would clear it first).
                const std::uint8_t* units = r.data() + 8;
                char16_t name[255];
                for (std::size_t i = 0; i < nameLength; ++i)
                    name[i] = static_cast<char16_t>(units[2 * i] << 8 | units[2 * i + 1]);
                v.names_.append(name, nameLength);
            } else {
                v.romanNames_.append(r.data() + nameAt, r.data() + nameAt + nameLength);
                for (std::size_t i = 0; i < nameLength; ++i)
                    v.names_.push_back(MacRomanToUnicode(r.data()[nameAt + i]));
            }
            v.items_.push_back(item);
            return true;
        },
        error);
    if (!ok) return false;
    v.catalogSize_ = catalogFork.logicalSize;
    if (!ResolveExtents(v, catalogFork, kCatalogFileID, kDataForkType, &v.catalogExtents_, error))
        return false;
    v.caseSensitive_ = v.format_ == Format::kHFSX && compareType == kBinaryCompare;
    return true;
}

bool Volume::Private::ReadRecord(const Volume& v, const Item& item, std::size_t length,
                                 std::uint8_t* buffer) {
    std::size_t got = 0;
    std::string error;
    return ReadExtents(v, v.catalogExtents_, v.catalogSize_, item.record, buffer, length, &got,
                       &error) &&
           got == length;
}

std::size_t Volume::Private::BodyLength(const Volume& v, const Item& item) {
    const bool plus = v.format_ != Format::kHFS;
    return std::min<std::size_t>(item.recordLength,
                                 plus ? (item.isFolder ? kPlusFolderBody : kPlusFileBody)
                                      : (item.isFolder ? kHFSFolderBody : kHFSFileBody));
}

Details Volume::Detail(const Item& item, unsigned parts) const {
    if ((parts & (kDatesPart | kForksPart)) == 0)
        return Private::Decode(*this, item, nullptr, parts);
    std::uint8_t buffer[kPlusFileBody];
    // Unreadable: the image changed since it was opened.
    if (!Private::ReadRecord(*this, item, Private::BodyLength(*this, item), buffer))
        return Private::Decode(*this, item, nullptr, parts & kFinderPart);
    return Private::Decode(*this, item, buffer, parts);
}

void Volume::DetailRun(const Item* first, std::size_t count, unsigned parts, Details* out) const {
    // A folder's records lie side by side in the catalog, as its items do:
    // one read for the run rather than a look at each record's page.
    constexpr std::uint64_t kMaxSpan = 256 << 10;
    std::uint64_t low = UINT64_MAX, high = 0;
    for (std::size_t i = 0; i < count; ++i) {
        low = std::min<std::uint64_t>(low, first[i].record);
        high =
            std::max<std::uint64_t>(high, first[i].record + Private::BodyLength(*this, first[i]));
    }
    std::vector<std::uint8_t> span;
    std::size_t got = 0;
    std::string error;
    if ((parts & (kDatesPart | kForksPart)) != 0 && count > 1 && high - low <= kMaxSpan) {
        span.resize(high - low);
        if (!Private::ReadExtents(*this, catalogExtents_, catalogSize_, low, span.data(),
                                  span.size(), &got, &error) ||
            got != span.size())
            span.clear();
    }
    for (std::size_t i = 0; i < count; ++i)
        out[i] = span.empty() ? Detail(first[i], parts)
                              : Private::Decode(*this, first[i],
                                                span.data() + (first[i].record - low), parts);
}

Details Volume::Private::Decode(const Volume& v, const Item& item, const std::uint8_t* r,
                                unsigned parts) {
    Details d;
    if (parts & kFinderPart) {
        d.finderInfo = item.finderInfo;
        d.extFinderInfo = item.extFinderInfo;
    }
    if ((parts & (kDatesPart | kForksPart)) == 0 || r == nullptr) return d;
    // The body was checked to hold every field when the item was kept.
    const bool plus = v.format_ != Format::kHFS;
    Bytes b(r, BodyLength(v, item));
    if (plus) {
        // HFS+ folder and file records share the layout of their ID and dates.
        if (parts & kDatesPart) {
            d.createDate = b.U32(12);
            d.modifyDate = b.U32(16);
            d.attributeModDate = b.U32(20);
        }
        if (parts & kForksPart) {
            d.forkID = b.U32(8);
            if (item.isFolder) {
                d.valence = b.U32(4);
            } else {
                d.special = b.U32(44);
                d.data = ParseForkPlus(b, 88, v.blockSize_);
                d.rsrc = ParseForkPlus(b, 168, v.blockSize_);
            }
        }
    } else if (item.isFolder) {
        if (parts & kDatesPart) {
            d.createDate = LocalMacDateToUTC(b.U32(10));
            d.modifyDate = LocalMacDateToUTC(b.U32(14));
            d.attributeModDate = d.modifyDate;
        }
        if (parts & kForksPart) {
            d.forkID = b.U32(6);
            d.valence = b.U16(4);
        }
    } else {
        if (parts & kDatesPart) {
            d.createDate = LocalMacDateToUTC(b.U32(44));
            d.modifyDate = LocalMacDateToUTC(b.U32(48));
            d.attributeModDate = d.modifyDate;
        }
        if (parts & kForksPart) {
            d.forkID = b.U32(20);
            d.data = ParseForkHFS(b, 74, b.U32(26), b.U32(30));
            d.rsrc = ParseForkHFS(b, 86, b.U32(36), b.U32(40));
        }
    }
    return d;
}

// Keeps only the items whose chain of parents reaches the root, each ID once
// (the first record of an ID), so that every walk from the root is finite
// whatever the catalog claims; then groups them by parent for Children.
bool Volume::Private::CheckTree(Volume& v, std::string* error) {
    constexpr std::uint32_t kNoItem = UINT32_MAX;
    constexpr std::size_t kNone = SIZE_MAX;
    const std::size_t count = v.items_.size();
    // The index by ID: one slot per ID, holding the first record of it. A
    // table over the IDs' range when they are dense (as a volume numbers
    // them), else (ID, item) pairs sorted by ID.
    std::uint32_t minID = UINT32_MAX, maxID = 0;
    for (const Item& item : v.items_) {
        minID = std::min(minID, item.id);
        maxID = std::max(maxID, item.id);
    }
    auto& table = v.idTable_;
    auto& index = v.byID_;
    table.clear();
    index.clear();
    v.firstID_ = minID;
    v.dense_ = count > 0 && std::uint64_t{maxID} - minID < 2 * std::uint64_t{count} + 1024;
    const bool dense = v.dense_;
    if (dense) {
        table.assign(std::size_t{maxID} - minID + 1, kNoItem);
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t& slot = table[v.items_[i].id - minID];
            if (slot == kNoItem) slot = static_cast<std::uint32_t>(i);
        }
    } else {
        index.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            index.emplace_back(v.items_[i].id, static_cast<std::uint32_t>(i));
        // Stable: the first record of an ID comes first. (IDs mostly rise
        // in catalog order, which a merge sort takes quickly.)
        std::stable_sort(index.begin(), index.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        index.erase(std::unique(index.begin(), index.end(),
                                [](const auto& a, const auto& b) { return a.first == b.first; }),
                    index.end());
    }
    const std::size_t slots = dense ? table.size() : index.size();
    auto itemAt = [&](std::size_t k) { return v.ItemInSlot(k); };
    // Records come in catalog order, a folder's children together: the
    // last answer is most often the next one's too.
    std::uint32_t lastID = 0;
    std::size_t lastAt = kNone;
    auto position = [&](std::uint32_t id) {
        if (!dense && id == lastID && lastAt != kNone) return lastAt;
        const std::size_t at = v.SlotOf(id);
        lastID = id;
        lastAt = at;
        return at;
    };
    const std::size_t root = position(kRootFolderID);
    if (root == kNone || !v.items_[itemAt(root)].isFolder) {
        *error = "the catalog has no root folder";
        return false;
    }
    enum State : std::uint8_t { kUnknown, kVisiting, kGood, kBad };
    std::vector<std::uint8_t> state(slots, kUnknown);
    state[root] = kGood;
    std::vector<std::size_t> chain;
    for (std::size_t k = 0; k < slots; ++k) {
        if (state[k] != kUnknown || itemAt(k) == kNoItem) continue;
        chain.clear();
        std::uint8_t verdict = kBad;
        // Each step marks a position visiting, so the loop ends.
        for (std::size_t at = k;;) {
            if (state[at] != kUnknown) {
                verdict = state[at] == kVisiting ? std::uint8_t{kBad} : state[at];
                break;
            }
            const std::size_t parent = position(v.items_[itemAt(at)].parentID);
            if (parent == kNone || !v.items_[itemAt(parent)].isFolder) break;
            state[at] = kVisiting;
            chain.push_back(at);
            at = parent;
        }
        for (std::size_t c : chain) state[c] = verdict;
        if (state[k] == kUnknown) state[k] = kBad;
    }
    // Kept: the first record of each ID whose chain reaches the root, in
    // catalog order; the items of a folder lie together. The private
    // folders are kept apart, after every folder's entries, and so is the
    // root when its record names another parent than the root's own (it is
    // no folder's entry, whatever its record says).
    auto isApart = [&](const Item& item) {
        if (item.id == kRootFolderID) return item.parentID != kRootParentID;
        return item.parentID == kRootFolderID && item.isFolder && IsPrivateFolderName(v.Name(item));
    };
    std::size_t good = 0, apartCount = 0;
    for (std::size_t k = 0; k < slots; ++k) {
        if (state[k] != kGood) continue;
        ++good;
        if (isApart(v.items_[itemAt(k)])) ++apartCount;
    }
    const std::size_t listed = good - apartCount;
    // Usually every record stays where it is, and so does the index by ID.
    if (good != count || apartCount != 0) {
        // The others move up in place, in order, and the index follows them.
        constexpr std::uint32_t kKept = 0, kApart = UINT32_MAX - 1, kDropped = UINT32_MAX;
        std::vector<std::uint32_t> moved(count, kDropped);  // then: the new place
        for (std::size_t k = 0; k < slots; ++k) {
            if (state[k] == kGood) moved[itemAt(k)] = isApart(v.items_[itemAt(k)]) ? kApart : kKept;
        }
        std::vector<Item> apart;
        for (std::size_t i = 0, kept = 0; i < count; ++i) {
            if (moved[i] == kApart) {
                moved[i] = static_cast<std::uint32_t>(listed + apart.size());
                apart.push_back(v.items_[i]);
            } else if (moved[i] == kKept) {
                moved[i] = static_cast<std::uint32_t>(kept);
                v.items_[kept++] = v.items_[i];
            }
        }
        v.items_.resize(listed);
        v.items_.insert(v.items_.end(), apart.begin(), apart.end());
        if (dense) {
            for (std::size_t k = 0; k < slots; ++k)
                table[k] = state[k] == kGood ? moved[table[k]] : kNoItem;
        } else {
            std::size_t at = 0;
            for (std::size_t k = 0; k < slots; ++k)
                if (state[k] == kGood) index[at++] = {index[k].first, moved[index[k].second]};
            index.resize(at);
        }
    }
    // A well-formed catalog lists a folder's entries together already.
    const auto first = v.items_.begin(), last = first + static_cast<std::ptrdiff_t>(listed);
    auto byParent = [](const Item& a, const Item& b) { return a.parentID < b.parentID; };
    if (!std::is_sorted(first, last, byParent)) {
        std::stable_sort(first, last, byParent);
        for (std::size_t i = 0; i < v.items_.size(); ++i) {
            if (dense)
                table[v.items_[i].id - minID] = static_cast<std::uint32_t>(i);
            else
                index[i] = {v.items_[i].id, static_cast<std::uint32_t>(i)};
        }
        if (!dense)
            std::sort(index.begin(), index.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    // The root (the one item whose parent is kRootParentID) is in no folder.
    v.folders_.clear();
    for (std::size_t i = 0; i < listed;) {
        std::size_t j = i + 1;
        while (j < listed && v.items_[j].parentID == v.items_[i].parentID) ++j;
        if (v.items_[i].parentID != kRootParentID)
            v.folders_.push_back({v.items_[i].parentID, static_cast<std::uint32_t>(i),
                                  static_cast<std::uint32_t>(j - i)});
        i = j;
    }
    return true;
}

// An HFS+ hard link is a small file of type 'hlnk', creator 'hfs+', whose
// special field numbers a file "iNode<number>" in the hidden private folder:
// the Finder shows the link with that file's forks, dates and Finder
// information, under the link's own name and place.
void Volume::Private::ResolveHardLinks(Volume& v) {
    constexpr std::array<std::uint8_t, 8> kLink = {'h', 'l', 'n', 'k', 'h', 'f', 's', '+'};
    // The one of lowest ID, should a catalog hold more than one.
    const Item* privateFolder = nullptr;
    for (const Item& item : v.items_) {
        if (item.parentID == kRootFolderID && item.isFolder &&
            v.Name(item) == std::u16string(4, u'\0') + u"HFS+ Private Data" &&
            (privateFolder == nullptr || item.id < privateFolder->id))
            privateFolder = &item;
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
    for (Item& link : v.items_) {
        if (link.isFolder || !std::equal(kLink.begin(), kLink.end(), link.finderInfo.begin()))
            continue;
        auto found = targets.find(v.Detail(link, kForksPart).special);
        if (found == targets.end()) continue;  // a link to nothing stays as it is
        // The link shows the target's record (its forks, dates, and its ID
        // for the overflow extents) and Finder information.
        const Item& target = *found->second;
        link.record = target.record;
        link.recordLength = target.recordLength;
        link.finderInfo = target.finderInfo;
        link.extFinderInfo = target.extFinderInfo;
    }
}

std::unique_ptr<Volume> Volume::Open(std::unique_ptr<Source> source, std::string* error) {
    std::string scratch;
    if (!error) error = &scratch;
    if (!source || !HasUdifTrailer(*source)) return OpenDisk(std::move(source), error);
    auto failure = std::make_shared<std::string>();
    source = OpenUdif(std::move(source), error, failure);
    if (!source) return nullptr;
    std::unique_ptr<Volume> v = OpenDisk(std::move(source), error);
    // A chunk that would not decompress says more than what it left unread.
    if (!v && !failure->empty()) *error = *failure;
    return v;
}

std::unique_ptr<Volume> Volume::OpenDisk(std::unique_ptr<Source> source, std::string* error) {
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
        extentsFork = ParseForkHFS(b, 134, b.U32(130), b.U32(130));
        catalogFork = ParseForkHFS(b, 150, b.U32(146), b.U32(146));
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
        extentsFork = ParseForkPlus(b, 192, bs);
        catalogFork = ParseForkPlus(b, 272, bs);
    }
    if (!Private::ReadOverflow(*v, extentsFork, error)) return nullptr;
    if (!Private::ReadCatalog(*v, catalogFork, error)) return nullptr;
    if (!Private::CheckTree(*v, error)) return nullptr;
    if (v->format_ != Format::kHFS) Private::ResolveHardLinks(*v);
    const Item* root = v->Find(kRootFolderID);
    v->name_ = v->Name(*root).empty() ? headerName : std::u16string(v->Name(*root));
    return v;
}

std::size_t Volume::SlotOf(std::uint32_t id) const {
    if (dense_) {
        const std::size_t k = std::size_t{id} - firstID_;
        return id < firstID_ || k >= idTable_.size() || idTable_[k] == UINT32_MAX ? SIZE_MAX : k;
    }
    auto it = std::lower_bound(byID_.begin(), byID_.end(), id,
                               [](const auto& e, std::uint32_t x) { return e.first < x; });
    return it != byID_.end() && it->first == id ? static_cast<std::size_t>(it - byID_.begin())
                                                : SIZE_MAX;
}

const Item* Volume::Find(std::uint32_t id) const {
    const std::size_t k = SlotOf(id);
    return k == SIZE_MAX ? nullptr : &items_[ItemInSlot(k)];
}

Volume::Entries Volume::Children(std::uint32_t folderID) const {
    auto it = std::lower_bound(folders_.begin(), folders_.end(), folderID,
                               [](const Folder& f, std::uint32_t id) { return f.id < id; });
    if (it == folders_.end() || it->id != folderID) return {};
    return Entries(items_.data() + it->first, it->count);
}

const Item* Volume::Lookup(std::uint32_t folderID, std::u16string_view name) const {
    const Entries entries = Children(folderID);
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
