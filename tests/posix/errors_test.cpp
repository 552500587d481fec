// The system's words for the file layer's result codes, and the path an
// alias records, as messages show them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/CoreFoundation.h"
#include "platform/Files.h"
#include "platform/MacRoman.h"
#include "platform/Memory.h"
#include "support/Fixtures.h"

using sw::test::MakeDir;
using sw::test::TempDir;

namespace {

// What opening each kind of root gives, and how a message words it.
TEST(ResultText, GivesTheSystemsWordsForWhatTheCatalogReports) {
    TempDir dir;
    MakeDir(dir / "folder");
    sw::test::WriteFile(dir / "plain");
    // Each row pairs a result code with the words FSResultText must give; the last row shows that
    // a code outside the file layer gets the bare word "error".
    struct Row {
        const char* name;
        OSErr code;
        const char* words;
    } rows[] = {
        {"permission", afpAccessDenied, "Permission denied"},
        {"vanished", fnfErr, "No such file or directory"},
        {"vanished folder", dirNFErr, "No such file or directory"},
        {"a file opened as a folder", errFSNotAFolder, "Not a directory"},
        {"descriptors", tmfoErr, "Too many open files"},
        {"input/output", ioErr, "Input/output error"},
        {"memory", memFullErr, "Cannot allocate memory"},
        {"volume", nsvErr, "No such volume"},
        {"not a file-system code", errAEDescNotFound, "error"},
    };
    // EXPECT_STREQ compares the texts, not the pointers, and the row's name tells which row failed
    // without stopping the loop.
    for (const Row& row : rows) EXPECT_STREQ(FSResultText(row.code), row.words) << row.name;

    // The codes behind the words are those the catalog gives.
    FSRef ref;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>((dir / "plain").c_str()), &ref, nullptr),
              noErr);
    FSIterator iterator = nullptr;
    // Opening an iterator on the plain file shows that the catalog's own code for this case gets
    // the same words as the errFSNotAFolder row.
    EXPECT_STREQ(FSResultText(FSOpenIterator(&ref, kFSIterateFlat, &iterator)), "Not a directory");
}

// Copies as many UTF-16 units as the string's length from its character pointer and converts them,
// so paths compare as UTF-8 std::string values.
std::string Utf8Of(CFStringRef string) {
    std::string utf8;
    Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(CFStringGetCharactersPtr(string)),
                               static_cast<std::size_t>(CFStringGetLength(string))),
                &utf8);
    return utf8;
}

// The path is there whether or not the item still is.
TEST(AliasInfo, GivesTheRecordedPathOfAGoneItem) {
    TempDir dir;
    const std::string folder = dir / "gone soon";
    MakeDir(folder);
    FSRef ref;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(folder.c_str()), &ref, nullptr), noErr);
    FSSpec spec;
    ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr), noErr);
    AliasHandle alias = nullptr;
    ASSERT_EQ(NewAlias(nullptr, &spec, &alias), noErr);
    // The folder is removed before the alias is read, so the path can come only from what the
    // alias recorded.
    ASSERT_EQ(rmdir(folder.c_str()), 0);
    CFStringRef path = nullptr;
    ASSERT_EQ(FSCopyAliasInfo(alias, &path), noErr);
    EXPECT_EQ(Utf8Of(path), folder);
    CFRelease(path);
    DisposeHandle(alias);

    // sizeof counts the closing NUL: 15 bytes less 1 gives the 14 characters of "Nowhere:at all".
    const char colonPath[] = "Nowhere:at all";
    ASSERT_EQ(
        NewAliasMinimalFromFullPath(sizeof colonPath - 1, colonPath, nullptr, nullptr, &alias),
        noErr);
    ASSERT_EQ(FSCopyAliasInfo(alias, &path), noErr);
    EXPECT_EQ(Utf8Of(path), colonPath) << "an alias made from a colon path gives it back";
    CFRelease(path);
    DisposeHandle(alias);

    // An eight-byte handle holds no alias: the call gives paramErr and leaves path null, so there
    // is nothing to release.
    Handle notAnAlias = NewHandle(8);
    EXPECT_EQ(FSCopyAliasInfo(notAnAlias, &path), paramErr);
    EXPECT_EQ(path, nullptr);
    DisposeHandle(notAnAlias);
}

}  // namespace
