// The search locations: "in disks" and "in folders" into lists of file
// specifications, and the default list of every mounted volume.

#include <filesystem>

#include "IntakeFixture.h"
#include "params/Getters.h"
#include "platform/Memory.h"

namespace intake_test {
namespace {

// Fixture for the location getters, adding helpers that build file specifications and alias data
// from HFS paths and that check list items the way the find command handler reads them.
class LocationsTest : public IntakeTest {
  protected:
    // Builds an FSSpec from a full HFS path by passing volume 0 and directory 0, so the whole path
    // is resolved from its volume name. The path must be at most 255 bytes because its length goes
    // into one byte.
    FSSpec SpecOf(const char* hfsPath) {
        Str255 path;
        // Pascal string layout: a length byte, then the characters. For example, "TestDisk:Docs"
        // gives a length of 13 followed by 13 bytes.
        path[0] = static_cast<unsigned char>(std::strlen(hfsPath));
        std::memcpy(path + 1, hfsPath, path[0]);
        FSSpec spec{};
        // EXPECT rather than ASSERT lets the helper still return a value. A failure is reported
        // together with the path that caused it.
        EXPECT_EQ(FSMakeFSSpec(0, 0, path, &spec), noErr) << hfsPath;
        return spec;
    }
    // The alias record of an existing item, as a script would send it.
    std::string AliasData(const char* hfsPath) {
        FSSpec spec = SpecOf(hfsPath);
        AliasHandle alias = nullptr;
        EXPECT_EQ(NewAlias(nullptr, &spec, &alias), noErr) << hfsPath;
        // If NewAlias gave no handle, an empty string is returned so the caller goes on after the
        // recorded failure.
        if (alias == nullptr) return {};
        // Copies the alias bytes out of the handle so the handle can be disposed at once. The
        // caller sends these bytes as a typeAlias list item.
        std::string data(*alias, static_cast<std::size_t>(GetHandleSize(alias)));
        DisposeHandle(alias);
        return data;
    }
    // What the find command handler does with every item: read it as an FSRef.
    static void ExpectEveryItemIsARoot(const AEDescList& list, const char* rowName) {
        long count = CountItems(list);
        for (long i = 1; i <= count; ++i) {
            FSRef ref;
            AEKeyword keyword = 0;
            DescType type = 0;
            Size size = 0;
            EXPECT_EQ(AEGetNthPtr(&list, i, typeFSRef, &keyword, &type, &ref, sizeof ref, &size),
                      noErr)
                << rowName << " item " << i;
        }
    }
    // The exact alert text expected for a path that could not be turned into a file specification.
    static std::string PathAlert(const std::string& path) {
        return "Could not convert \"" + path + "\" into a file specification.";
    }
    // Only the start of the alert's explanation. An error code follows it, so tests compare it as
    // a prefix.
    static constexpr const char* kPathWhy =
        "Please verify that the path is correctly formatted and that the target file or folder "
        "actually exists.\n\nNo such file or directory. FSpLocationFromFullPath() returned "
        "error: ";

    // Read-only view of the global record that the getters fill.
    const SearchParametersRecord& R = SearchParameters;
};

// With neither keySearchDisks nor keySearchFolders in the event, the locations getter must build
// the default list of mounted volumes. The getter is called directly, not through the intake
// driver.
TEST_F(LocationsTest, NeitherGivenSearchesEveryMountedVolume) {
    FindEvent event;
    EXPECT_EQ(MyGetSearchLocationsParam(event.get(), &SearchParameters.searchDisks,
                                        &SearchParameters.searchFolders),
              noErr);
    EXPECT_TRUE(alerts_.alerts().empty());
    // A null data handle means no folder list was made at all.
    EXPECT_EQ(R.searchFolders.dataHandle, nullptr);
    // The test expects exactly two volumes, TestDisk then OtherDisk, which matches the roots array
    // below.
    ASSERT_EQ(CountItems(R.searchDisks), 2);
    // Alias items, in volume order, each resolving to its volume's root.
    const char* roots[] = {"TestDisk:", "OtherDisk:"};
    for (long i = 1; i <= 2; ++i) {
        EXPECT_EQ(ItemType(R.searchDisks, i), typeAlias);
        AEDesc item;
        AEKeyword keyword = 0;
        ASSERT_EQ(AEGetNthDesc(&R.searchDisks, i, typeAlias, &keyword, &item), noErr);
        Size size = AEGetDescDataSize(&item);
        // ResolveAlias needs an AliasHandle, so the descriptor's bytes are copied into a new
        // handle of the size AEGetDescDataSize reports.
        AliasHandle alias = NewHandle(size);
        ASSERT_NE(alias, nullptr);
        AEGetDescData(&item, *alias, size);
        FSSpec resolved{};
        Boolean changed = false;
        EXPECT_EQ(ResolveAlias(nullptr, alias, &resolved, &changed), noErr);
        // SpecOf of a bare volume name gives that volume's root, so each alias must resolve to the
        // root of the volume at the same index.
        EXPECT_TRUE(SameSpec(resolved, SpecOf(roots[i - 1]))) << roots[i - 1];
        DisposeHandle(alias);
        AEDisposeDesc(&item);
    }
    ExpectEveryItemIsARoot(R.searchDisks, "default volumes");
}

// The trailing colon of the text path does not matter: the resulting spec compares equal to the
// path without it.
TEST_F(LocationsTest, TextPathOfAnExistingFolderBecomesAFileSpecification) {
    ListBuilder folders;
    folders.Text("TestDisk:Docs:");
    FindEvent event;
    event.Desc(keySearchFolders, folders.get());
    EXPECT_EQ(MyGetAllParameters(event.get()), noErr);
    EXPECT_TRUE(alerts_.alerts().empty());
    // When folders are given, no default disk list is built.
    EXPECT_EQ(R.searchDisks.dataHandle, nullptr);
    ASSERT_EQ(CountItems(R.searchFolders), 1);
    EXPECT_EQ(ItemType(R.searchFolders, 1), typeFSS);
    EXPECT_TRUE(SameSpec(ItemSpec(R.searchFolders, 1), SpecOf("TestDisk:Docs")));
}

// A plain text parameter, not a list, is still taken as a folder list with one item.
TEST_F(LocationsTest, SingleTextPathIsTakenAsAListOfOne) {
    FindEvent event;
    event.Text(keySearchFolders, "TestDisk:Music:");
    EXPECT_EQ(MyGetAllParameters(event.get()), noErr);
    EXPECT_TRUE(alerts_.alerts().empty());
    ASSERT_EQ(CountItems(R.searchFolders), 1);
    EXPECT_TRUE(SameSpec(ItemSpec(R.searchFolders, 1), SpecOf("TestDisk:Music")));
}

// An alias item is resolved and stored as typeFSS, while an item that is already typeFSS is kept
// as it is.
TEST_F(LocationsTest, AliasAndFileSpecificationItems) {
    std::string alias = AliasData("TestDisk:Docs:Inner");
    FSSpec music = SpecOf("TestDisk:Music");
    ListBuilder folders;
    folders.Item(typeAlias, alias.data(), Size(alias.size())).Item(typeFSS, &music, sizeof music);
    FindEvent event;
    event.Desc(keySearchFolders, folders.get());
    EXPECT_EQ(MyGetAllParameters(event.get()), noErr);
    EXPECT_TRUE(alerts_.alerts().empty());
    ASSERT_EQ(CountItems(R.searchFolders), 2);
    EXPECT_EQ(ItemType(R.searchFolders, 1), typeFSS);
    EXPECT_TRUE(SameSpec(ItemSpec(R.searchFolders, 1), SpecOf("TestDisk:Docs:Inner")));
    EXPECT_EQ(ItemType(R.searchFolders, 2), typeFSS);  // passed through untouched
    EXPECT_TRUE(SameSpec(ItemSpec(R.searchFolders, 2), music));
    ExpectEveryItemIsARoot(R.searchFolders, "alias and spec");
}

// A missing middle item produces one stop alert and is dropped. The items before and after it stay
// in their original order.
TEST_F(LocationsTest, MissingFolderIsReportedAndTheOtherItemsKept) {
    ListBuilder folders;
    folders.Text("TestDisk:Docs:").Text("TestDisk:Nope:").Text("TestDisk:Music:");
    FindEvent event;
    event.Desc(keySearchFolders, folders.get());
    EXPECT_EQ(MyGetAllParameters(event.get()), noErr);
    ASSERT_EQ(alerts_.alerts().size(), 1u);
    EXPECT_EQ(alerts_.alerts()[0].type, kAlertStopAlert);
    EXPECT_EQ(alerts_.alerts()[0].textBytes, PathAlert("TestDisk:Nope:"));
    // rfind with position 0 works as a starts-with test.
    EXPECT_EQ(alerts_.alerts()[0].explanationBytes.rfind(kPathWhy, 0), 0u)
        << alerts_.alerts()[0].explanationBytes;
    // The explanation is longer than its fixed start, which shows that an error code was appended.
    EXPECT_NE(alerts_.alerts()[0].explanationBytes, kPathWhy);  // a code follows
    ASSERT_EQ(CountItems(R.searchFolders), 2);
    EXPECT_TRUE(SameSpec(ItemSpec(R.searchFolders, 1), SpecOf("TestDisk:Docs")));
    EXPECT_TRUE(SameSpec(ItemSpec(R.searchFolders, 2), SpecOf("TestDisk:Music")));
    ExpectEveryItemIsARoot(R.searchFolders, "missing folder");
}

// A list with a bad item never widens the search to every volume, whichever
// place the bad item has; a list with no usable item searches nothing.
TEST_F(LocationsTest, BadItemsNeverTurnIntoEveryVolume) {
    // kept is the number of items that survive conversion. Each dropped item is expected to give
    // one alert.
    struct Row {
        const char* name;
        std::vector<const char*> folders;
        long kept;
    } rows[] = {
        {"good, bad", {"TestDisk:Docs:", "TestDisk:Gone:"}, 1},
        {"bad, good", {"TestDisk:Gone:", "TestDisk:Docs:"}, 1},
        {"all bad", {"TestDisk:Gone:", "NoSuchDisk:Docs:"}, 0},
    };
    for (const Row& row : rows) {
        // SearchParameters and the alert log are shared across rows, so both are reset before each
        // row.
        ClearSearchParameters();
        alerts_.Clear();
        ListBuilder folders;
        for (const char* path : row.folders) folders.Text(path);
        FindEvent event;
        event.Desc(keySearchFolders, folders.get());
        EXPECT_EQ(MyGetAllParameters(event.get()), noErr) << row.name;
        // Even when every folder is dropped, searchFolders stays an existing list. It is not left
        // null, so the search does not fall back to every volume.
        EXPECT_EQ(R.searchDisks.dataHandle, nullptr) << row.name;  // no default list
        ASSERT_NE(R.searchFolders.dataHandle, nullptr) << row.name;
        EXPECT_EQ(CountItems(R.searchFolders), row.kept) << row.name;
        if (row.kept == 1) {
            EXPECT_TRUE(SameSpec(ItemSpec(R.searchFolders, 1), SpecOf("TestDisk:Docs")))
                << row.name;
        }
        // One alert per dropped item. For example, "all bad" gives 2 - 0 = 2 alerts.
        ASSERT_EQ(alerts_.alerts().size(), row.folders.size() - row.kept) << row.name;
        for (const RecordedAlert& alert : alerts_.alerts())
            EXPECT_EQ(alert.textBytes.rfind("Could not convert \"", 0), 0u) << row.name;
        ExpectEveryItemIsARoot(R.searchFolders, row.name);
    }
}

// Both lists are given and every item in them is bad: there are two alerts and both lists come out
// empty, not the default volumes.
TEST_F(LocationsTest, BadDisksAndBadFoldersSearchNothing) {
    ListBuilder disks;
    disks.Text("NoSuchDisk:");
    ListBuilder folders;
    folders.Text("TestDisk:Gone:");
    FindEvent event;
    event.Desc(keySearchDisks, disks.get()).Desc(keySearchFolders, folders.get());
    EXPECT_EQ(MyGetAllParameters(event.get()), noErr);
    EXPECT_EQ(alerts_.alerts().size(), 2u);
    EXPECT_EQ(CountItems(R.searchDisks), 0);
    EXPECT_EQ(CountItems(R.searchFolders), 0);
}

// An empty disk list is not the same as a missing one: no volume list is built and no alert is
// shown.
TEST_F(LocationsTest, EmptyDiskListSearchesNothing) {
    ListBuilder disks;
    FindEvent event;
    event.Desc(keySearchDisks, disks.get());
    EXPECT_EQ(MyGetAllParameters(event.get()), noErr);
    EXPECT_TRUE(alerts_.alerts().empty());
    EXPECT_EQ(CountItems(R.searchDisks), 0);
    EXPECT_EQ(R.searchFolders.dataHandle, nullptr);
}

// A volume name with a trailing colon becomes the root of that volume.
TEST_F(LocationsTest, DiskGivenByNameIsItsRoot) {
    ListBuilder disks;
    disks.Text("OtherDisk:");
    FindEvent event;
    event.Desc(keySearchDisks, disks.get());
    EXPECT_EQ(MyGetAllParameters(event.get()), noErr);
    EXPECT_TRUE(alerts_.alerts().empty());
    ASSERT_EQ(CountItems(R.searchDisks), 1);
    EXPECT_TRUE(SameSpec(ItemSpec(R.searchDisks, 1), SpecOf("OtherDisk:")));
}

TEST_F(LocationsTest, AliasThatNoLongerResolvesIsReportedOnceAndDropped) {
    // The folder is created, an alias to it is recorded, and then the folder is removed, so the
    // alias can no longer resolve.
    std::filesystem::create_directories(root_ / "disk" / "Brief");
    std::string alias = AliasData("TestDisk:Brief");
    std::filesystem::remove(root_ / "disk" / "Brief");
    ListBuilder folders;
    folders.Item(typeAlias, alias.data(), Size(alias.size())).Text("TestDisk:Music:");
    FindEvent event;
    event.Desc(keySearchFolders, folders.get());
    EXPECT_EQ(MyGetAllParameters(event.get()), noErr);
    ASSERT_EQ(alerts_.alerts().size(), 1u);
    // The alert title is fixed. The details go in the explanation.
    EXPECT_EQ(alerts_.alerts()[0].textBytes, "Could not resolve an alias.");
    // The path the alias recorded, the system's words, the call and its code.
    EXPECT_EQ(alerts_.alerts()[0].explanationBytes,
              (root_ / "disk" / "Brief").string() +
                  ": No such file or directory. ResolveAlias() returned error: -43 in "
                  "MyConvertListItemsToFSSpec().");
    // The alias item is dropped and the text item after it is still converted.
    ASSERT_EQ(CountItems(R.searchFolders), 1);
    EXPECT_TRUE(SameSpec(ItemSpec(R.searchFolders, 1), SpecOf("TestDisk:Music")));
    EXPECT_EQ(R.searchDisks.dataHandle, nullptr);
}

// Calls the list converter directly on the builder's own list, which is converted in place. The
// SInt32 item keeps its type and gives no alert, while the text item becomes typeFSS.
TEST_F(LocationsTest, ItemsOfOtherTypesPassThroughWithoutAlert) {
    ListBuilder folders;
    folders.Long(42).Text("TestDisk:Docs:");
    ASSERT_EQ(MyConvertListItemsToFSSpec(folders.ptr()), noErr);
    EXPECT_TRUE(alerts_.alerts().empty());
    ASSERT_EQ(CountItems(folders.get()), 2);
    EXPECT_EQ(ItemType(folders.get(), 1), typeSInt32);
    EXPECT_EQ(ItemType(folders.get(), 2), typeFSS);
}

// A failure on an earlier item still makes the result non-zero after a later item converts. The
// list shrinks to the one good item.
TEST_F(LocationsTest, ConversionReportsTheLastFailure) {
    ListBuilder folders;
    folders.Text("TestDisk:Gone:").Text("TestDisk:Docs:");
    OSErr err = MyConvertListItemsToFSSpec(folders.ptr());
    EXPECT_NE(err, noErr);
    EXPECT_EQ(CountItems(folders.get()), 1);
}

// The full alert would be 19 + 310 + 28 = 357 bytes: the prefix, the path, and the tail. It is cut
// to 255 bytes by dropping the middle of the path, which leaves 208 bytes of path between the kept
// start and the kept tail.
TEST_F(LocationsTest, LongPathAlertStaysWithin255BytesAndKeepsItsEnd) {
    std::string path = "TestDisk:" + std::string(300, 'q') + ":";
    ListBuilder folders;
    folders.Text(path);
    FindEvent event;
    event.Desc(keySearchFolders, folders.get());
    EXPECT_EQ(MyGetAllParameters(event.get()), noErr);
    ASSERT_EQ(alerts_.alerts().size(), 1u);
    const std::string& error = alerts_.alerts()[0].textBytes;
    EXPECT_EQ(error.size(), 255u);
    EXPECT_EQ(error.rfind("Could not convert \"TestDisk:qqq", 0), 0u);
    const std::string tail = "\" into a file specification.";
    EXPECT_EQ(error.substr(error.size() - tail.size()), tail);
}

TEST_F(LocationsTest, FullPathToFileSpecification) {
    const char good[] = "TestDisk:Docs:Inner";
    FSSpec spec{};
    // This function takes a length and a pointer instead of a Pascal string. Subtracting 1 from
    // sizeof drops the terminator, giving 19 here.
    EXPECT_EQ(FSpLocationFromFullPath(SInt16(sizeof good - 1), good, &spec), noErr);
    EXPECT_TRUE(SameSpec(spec, SpecOf("TestDisk:Docs:Inner")));

    const char unknownVolume[] = "NoSuchDisk:Docs";
    // vRefNum is preset to a non-zero value. If the failure clears it to 0, the parent ID and name
    // must be cleared too.
    spec.vRefNum = 5;
    OSErr err = FSpLocationFromFullPath(SInt16(sizeof unknownVolume - 1), unknownVolume, &spec);
    EXPECT_NE(err, noErr);
    if (spec.vRefNum == 0) {
        SInt32 parID = spec.parID;  // packed field: no reference to it
        EXPECT_EQ(parID, 0);
        EXPECT_EQ(spec.name[0], 0);
    }
}

}  // namespace
}  // namespace intake_test

namespace intake_test {
namespace {

// Conversion works on intake's own list: the event keeps what the caller sent.
TEST_F(LocationsTest, EventKeepsTheCallersItems) {
    // One good and one bad path. Intake keeps one item, while the event's own copy must still hold
    // both items as typeChar.
    ListBuilder folders;
    folders.Text("TestDisk:Docs:").Text("TestDisk:Gone:");
    FindEvent event;
    event.Desc(keySearchFolders, folders.get());
    EXPECT_EQ(MyGetAllParameters(event.get()), noErr);
    EXPECT_EQ(CountItems(SearchParameters.searchFolders), 1);
    AEDescList sent;
    // The parameter is read again from the event to see what the caller sent, not intake's
    // converted list.
    ASSERT_EQ(AEGetParamDesc(event.get(), keySearchFolders, typeAEList, &sent), noErr);
    ASSERT_EQ(CountItems(sent), 2);
    EXPECT_EQ(ItemType(sent, 1), typeChar);
    EXPECT_EQ(ItemType(sent, 2), typeChar);
    AEDisposeDesc(&sent);
}

}  // namespace
}  // namespace intake_test

namespace intake_test {
namespace {

// Unicode text is a path as much as Mac OS Roman text is. A path with
// characters Roman lacks becomes an FSRef (an FSSpec's Roman name could not
// hold it); one that names nothing is reported with "?" for those characters.
TEST_F(LocationsTest, UnicodeTextPaths) {
    // Both folders are created on disk so the first two paths name existing items.
    std::filesystem::create_directories(root_ / "disk" / "Caf\xC3\xA9");
    std::filesystem::create_directories(root_ / "disk" / "\xE6\x97\xA5\xE6\x9C\xAC");
    const std::string cafe = "TestDisk:Caf\xC3\xA9:";
    const std::string noRoman = "TestDisk:\xE6\x97\xA5\xE6\x9C\xAC:";  // two CJK characters
    // The same name as the second path with an x appended, so it names nothing on disk.
    const std::string missing =
        "TestDisk:\xE6\x97\xA5\xE6\x9C\xAC"
        "x:";
    ListBuilder folders;
    folders.Item(typeUTF8Text, cafe.data(), Size(cafe.size()))
        .Item(typeUTF8Text, noRoman.data(), Size(noRoman.size()))
        .Item(typeUTF8Text, missing.data(), Size(missing.size()));
    FindEvent event;
    event.Desc(keySearchFolders, folders.get());
    EXPECT_EQ(MyGetAllParameters(event.get()), noErr);
    // Two paths convert and the missing one is dropped.
    ASSERT_EQ(CountItems(SearchParameters.searchFolders), 2);
    EXPECT_TRUE(SameSpec(ItemSpec(SearchParameters.searchFolders, 1), SpecOf("TestDisk:Caf\x8E")));
    // The name that Roman text cannot hold is stored as an FSRef instead of an FSSpec.
    EXPECT_EQ(ItemType(SearchParameters.searchFolders, 2), typeFSRef);
    FSRef ref;
    AEKeyword keyword = 0;
    DescType type = 0;
    Size size = 0;
    ASSERT_EQ(AEGetNthPtr(&SearchParameters.searchFolders, 2, typeFSRef, &keyword, &type, &ref,
                          sizeof ref, &size),
              noErr);
    // FSRefMakePath writes a null-terminated POSIX path, which is compared with the folder made
    // under the fixture root.
    UInt8 path[1024] = {};
    ASSERT_EQ(FSRefMakePath(&ref, path, sizeof path), noErr);
    EXPECT_EQ(reinterpret_cast<const char*>(path),
              (root_ / "disk" / "\xE6\x97\xA5\xE6\x9C\xAC").string());
    ASSERT_EQ(alerts_.alerts().size(), 1u);
    // Each of the two characters that Roman text lacks is shown as "?".
    EXPECT_EQ(alerts_.alerts()[0].textBytes, PathAlert("TestDisk:??x:"));
    // The explanation ends with the failing call's name and its code.
    const std::string tail = "No such file or directory. CFURLGetFSRef() returned error: -43";
    const std::string& why = alerts_.alerts()[0].explanationBytes;
    ASSERT_GT(why.size(), tail.size());
    EXPECT_EQ(why.substr(why.size() - tail.size()), tail) << why;
}

}  // namespace
}  // namespace intake_test

namespace intake_test {
namespace {

// Silence (set by an earlier step) leaves the location alerts out, not the work.
TEST_F(LocationsTest, SilenceLeavesOutTheAlertsButStillDropsBadItems) {
    // Silence is set before the locations getter runs, which this test calls directly.
    SearchParameters.wantSilence = true;
    ListBuilder folders;
    folders.Text("TestDisk:Gone:").Text("TestDisk:Docs:");
    FindEvent event;
    event.Desc(keySearchFolders, folders.get());
    EXPECT_EQ(MyGetSearchLocationsParam(event.get(), &SearchParameters.searchDisks,
                                        &SearchParameters.searchFolders),
              noErr);
    // No alert is recorded, yet the bad item is still dropped and the good one kept.
    EXPECT_TRUE(alerts_.alerts().empty());
    ASSERT_EQ(CountItems(SearchParameters.searchFolders), 1);
    EXPECT_TRUE(SameSpec(ItemSpec(SearchParameters.searchFolders, 1), SpecOf("TestDisk:Docs")));
    EXPECT_EQ(SearchParameters.searchDisks.dataHandle, nullptr);
}

}  // namespace
}  // namespace intake_test
