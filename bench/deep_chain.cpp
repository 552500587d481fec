// Walks a chain of nested folders (one file and one folder a level) with one
// iterator open per level, as a walk with an explicit stack does, and prints
// the time, the file layer's heap bytes per open iterator at the bottom, the
// descriptors held there and the entries seen.
//
//   deep_chain DIR DEPTH [types]
//     makes DIR/chain (DEPTH levels) when it is missing; with "types" the
//     walk reads every entry's Finder information after coming back from
//     the level's subfolder (which reopens parked folders on the way up).
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/Files.h"

namespace {

bool MakeChain(const std::string& top, long depth) {
    if (::mkdir(top.c_str(), 0755) != 0) return false;
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (long level = 0; fd >= 0 && level < depth; ++level) {
        ::close(::openat(fd, "file", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        if (level + 1 == depth) break;
        ::mkdirat(fd, "d", 0755);
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::size_t HeapInUse() {
    return mallinfo2().uordblks;
}

int OpenDescriptors() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr) ++n;
        ::closedir(d);
    }
    return n - 3;  // ".", ".." and the listing's own
}

constexpr UInt32 kBatch = 4;

struct Level {
    FSIterator it = nullptr;
    FSCatalogInfo infos[kBatch];
    FSRef refs[kBatch];
    HFSUniStr255 names[kBatch];
    UInt32 count = 0;
    UInt32 next = 0;
    OSErr err = noErr;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DIR DEPTH [types]\n", argv[0]);
        return 2;
    }
    const std::string top = std::string(argv[1]) + "/chain";
    const long depth = std::atol(argv[2]);
    const bool types = argc > 3 && std::strcmp(argv[3], "types") == 0;
    struct stat st {};
    if (::stat(top.c_str(), &st) != 0 && !MakeChain(top, depth)) {
        std::fprintf(stderr, "cannot make %s\n", top.c_str());
        return 1;
    }
    FSRef root;
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(top.c_str()), &root, nullptr) != noErr)
        return 1;
    // The caller's per-level records are not the file layer's memory.
    std::vector<std::unique_ptr<Level>> stack;
    stack.reserve(static_cast<std::size_t>(depth) + 1);
    for (long i = 0; i <= depth; ++i) stack.push_back(std::make_unique<Level>());

    const std::size_t heapBefore = HeapInUse();
    const auto start = std::chrono::steady_clock::now();
    long entries = 0, deepest = 0, levels = 0;
    std::size_t heapAtBottom = 0;
    int fdsAtBottom = 0;
    unsigned long typeSum = 0;
    if (FSOpenIterator(&root, kFSIterateFlat, &stack[0]->it) != noErr) return 1;
    levels = 1;
    while (levels > 0) {
        Level& l = *stack[levels - 1];
        if (l.next == l.count) {
            if (types) {
                for (UInt32 i = 0; i < l.count; ++i) typeSum += FSCatalogInfoFileType(&l.infos[i]);
            }
            if (l.err != noErr) {
                FSCloseIterator(l.it);
                --levels;
                continue;
            }
            l.err = FSGetCatalogInfoBulk(l.it, kBatch, &l.count, nullptr,
                                         kFSCatInfoNodeFlags | kFSCatInfoFinderInfo, l.infos,
                                         l.refs, nullptr, l.names);
            l.next = 0;
            entries += l.count;
            continue;
        }
        const UInt32 i = l.next++;
        if ((l.infos[i].nodeFlags & kFSNodeIsDirectoryMask) == 0) continue;
        Level& child = *stack[levels];
        child = Level();
        if (FSOpenIterator(&l.refs[i], kFSIterateFlat, &child.it) != noErr) continue;
        ++levels;
        if (levels > deepest) {
            deepest = levels;
            if (deepest == depth) {
                heapAtBottom = HeapInUse();
                fdsAtBottom = OpenDescriptors();
            }
        }
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const std::size_t heapAfter = HeapInUse();
    std::printf(
        "depth %ld entries %ld ms %.1f descriptors-at-bottom %d bytes-per-open-iterator %.0f "
        "bytes-kept-per-folder %.0f typesum %lu\n",
        deepest, entries, ms, fdsAtBottom,
        heapAtBottom > heapAfter ? double(heapAtBottom - heapAfter) / double(deepest) : 0.0,
        heapAfter > heapBefore ? double(heapAfter - heapBefore) / double(deepest) : 0.0, typeSum);
    return 0;
}
