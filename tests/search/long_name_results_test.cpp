// Alias and file-specification results of items whose names are too long
// for their FSRef (over 63 bytes): the file layer finds such a name by its
// inode in the listing the walk holds, never by reading the folder again for
// each result (which made these forms quadratic in the folder's size).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <set>
#include <string>

#include "platform/Memory.h"
#include "platform/posix/CatalogInternal.h"
#include "search/SearchFixture.h"

using namespace sw::test;

namespace {

std::string LongName(int i) {
    std::string name = "file-" + std::to_string(i) + "-";
    name.resize(100, 'n');  // 100 bytes: not stored in an FSRef
    return name;
}

std::string PathOfSpec(const FSSpec& spec) {
    FSRef ref;
    if (FSpMakeFSRef(&spec, &ref) != noErr) return "<no ref>";
    UInt8 buffer[4096];
    if (FSRefMakePath(&ref, buffer, sizeof buffer) != noErr) return "<no path>";
    return reinterpret_cast<char*>(buffer);
}

TEST(LongNameResults, AliasesAndSpecsFindNamesWithoutReadingTheFolderAgain) {
    TempDir dir;
    constexpr int kFiles = 3000;
    std::set<std::string> expected;
    for (int i = 0; i < kFiles; ++i) {
        WriteFile(dir / LongName(i));
        expected.insert(dir / LongName(i));
    }
    for (OSType form : {FourCC("alis"), FourCC("file")}) {
        const char* formName = form == FourCC("alis") ? "aliases" : "specifications";
        DefaultParameters(form);
        const std::size_t before = sw::posix::DirectoryRereadsForTesting();
        WalkResult r = Walk(dir.path());
        ASSERT_EQ(r.err, noErr) << formName;
        EXPECT_EQ(sw::posix::DirectoryRereadsForTesting(), before) << formName;
        ASSERT_EQ(r.elements.size(), static_cast<std::size_t>(kFiles)) << formName;

        // Resolved while an iterator holds the folder, as a script's next
        // search would: from its listing too.
        FSRef folder;
        ASSERT_EQ(
            FSPathMakeRef(reinterpret_cast<const UInt8*>(dir.path().c_str()), &folder, nullptr),
            noErr);
        FSIterator holding = nullptr;
        ASSERT_EQ(FSOpenIterator(&folder, kFSIterateFlat, &holding), noErr);
        std::set<std::string> paths;
        for (const Element& e : r.elements) {
            FSSpec spec;
            if (form == FourCC("alis")) {
                ASSERT_EQ(e.type, typeAlias);
                Handle alias = NewHandle(static_cast<Size>(e.bytes.size()));
                std::memcpy(*alias, e.bytes.data(), e.bytes.size());
                Boolean changed = 0;
                ASSERT_EQ(ResolveAlias(nullptr, alias, &spec, &changed), noErr);
                DisposeHandle(alias);
            } else {
                ASSERT_EQ(e.type, typeFSS);
                ASSERT_EQ(e.bytes.size(), sizeof spec);
                std::memcpy(&spec, e.bytes.data(), sizeof spec);
            }
            paths.insert(PathOfSpec(spec));
        }
        EXPECT_EQ(sw::posix::DirectoryRereadsForTesting(), before) << formName;
        EXPECT_EQ(paths, expected) << formName;
        EXPECT_EQ(FSCloseIterator(holding), noErr);

        // With no iterator on the folder, the name is found by reading it.
        if (form == FourCC("file")) {
            FSSpec spec;
            std::memcpy(&spec, r.elements.front().bytes.data(), sizeof spec);
            EXPECT_EQ(expected.count(PathOfSpec(spec)), 1u) << formName;
            EXPECT_GT(sw::posix::DirectoryRereadsForTesting(), before) << formName;
        }
    }
}

}  // namespace
