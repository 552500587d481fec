// Feeds arbitrary bytes to the HFS / HFS+ image reader as a whole image,
// then walks every folder it reports and reads the start of every fork: the
// reader must stay inside the input and finish. Inputs are also read as the
// data of a UDIF disk image: a trailer is appended whose property list is
// the input from its first '<' on and whose data fork is all of it, so that
// the fuzzer reaches the block tables by writing XML and base64.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/hfs/HfsVolume.h"

namespace {

void Put64(std::uint8_t* at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<std::uint8_t>(v >> (56 - 8 * i));
}

unsigned Walk(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto volume = sw::hfs::Volume::Open(sw::hfs::MemorySource(data, size), &error);
    if (!volume) return 0;
    unsigned sum = 0;
    std::vector<std::uint32_t> folders{sw::hfs::kRootFolderID};
    std::vector<const sw::hfs::Item*> path;
    std::uint8_t buffer[4096];
    while (!folders.empty()) {
        const std::uint32_t folder = folders.back();
        folders.pop_back();
        const sw::hfs::Volume::Entries entries = volume->Children(folder);
        if (!entries.empty()) {
            std::vector<sw::hfs::Details> run(entries.size());
            volume->DetailRun(entries[0], entries.size(), sw::hfs::kAllParts, run.data());
            for (const sw::hfs::Details& d : run) sum += static_cast<unsigned>(d.data.logicalSize);
        }
        for (const sw::hfs::Item* item : entries) {
            if (volume->PathOf(item->id, &path)) sum += static_cast<unsigned>(path.size());
            if (volume->Lookup(folder, volume->Name(*item)) == nullptr) __builtin_trap();
            const sw::hfs::Details d = volume->Detail(*item);
            sum += d.finderInfo[0] + d.extFinderInfo[15] + static_cast<unsigned>(d.modifyDate) +
                   d.data.extentCount + d.rsrc.extentCount;
            if (item->isFolder) {
                folders.push_back(item->id);
                continue;
            }
            for (bool rsrc : {false, true}) {
                std::size_t got = 0;
                if (volume->ReadFork(*item, rsrc, 0, buffer, sizeof buffer, &got, &error)) {
                    for (std::size_t i = 0; i < got; ++i) sum += buffer[i];
                }
            }
        }
    }
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    unsigned sum = Walk(data, size);
    std::vector<std::uint8_t> image(data, data + size);
    image.resize(size + 512);
    std::uint8_t* trailer = image.data() + size;
    std::memcpy(trailer, "koly", 4);
    trailer[7] = 4;             // version
    trailer[10] = 2;            // trailer size, 512
    Put64(trailer + 32, size);  // data fork: the whole input
    const std::uint64_t xml = std::find(data, data + size, '<') - data;
    Put64(trailer + 216, xml);  // property list: from the first '<'
    Put64(trailer + 224, size - xml);
    sum += Walk(image.data(), image.size());
    return static_cast<int>(sum & 0);
}
