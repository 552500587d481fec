/*
 * Drives the find command end to end. Each FindCommand test builds an Apple event addressed by
 * application signature and fills its parameters through small helpers. Run then attaches the
 * accumulated folder list, dispatches the event and collects the reply's direct-parameter texts,
 * and the test checks those texts and the alerts captured by ScopedAlertRecorder. SetUp installs
 * the handler and the file coercions before any event is built. TearDown disposes the three
 * descriptors and clears a pending Command-period, so one test's abort cannot carry into the next.
 * The CriteriaText tests fill SearchParameters directly and check the summary line that
 * BuildCriteriaText writes, including that it stops at its bound.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "command/ProgressWindow.h"
#include "command/SeekwrightHandler.h"
#include "params/Intake.h"
#include "params/Terminology.h"
#include "platform/Events.h"
#include "platform/Memory.h"
#include "search/SearchFixture.h"
#include "text/AlertDisplays.h"

using namespace sw::test;

namespace {

// Each test gets a fresh fixture. event_ is built in SetUp, folders_ collects roots in the order
// the Add helpers are called, and reply_ is replaced on every Run.
class FindCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        InitAlertParams();
        // Without the coercions the handler cannot turn the list's alias and text items into file
        // specifications. ASSERT ends the test before any event exists if installing them fails.
        ASSERT_EQ(InstallFileCoercions(), noErr);
        // Registering SeekwrightHandler for this class and ID is what lets AEProcessAppleEvent in
        // Run reach it.
        AEInstallEventHandler(kSeekwrightEventClass, kFindEventID, SeekwrightHandler, 0, false);
        AEAddressDesc target;
        AEInitializeDesc(&target);
        // The event class value doubles as the target's four-byte application signature.
        const OSType signature = kSeekwrightEventClass;
        ASSERT_EQ(AECreateDesc(typeApplSignature, &signature, 4, &target), noErr);
        ASSERT_EQ(AECreateAppleEvent(kSeekwrightEventClass, kFindEventID, &target,
                                     kAutoGenerateReturnID, kAnyTransactionID, &event_),
                  noErr);
        // The address is needed only to create the event.
        AEDisposeDesc(&target);
        // Both descriptors start as null descriptors, so TearDown's disposals are harmless even
        // when an ASSERT above returns early.
        AEInitializeDesc(&reply_);
        AEInitializeDesc(&folders_);
        // The list starts empty. A test that adds no folder still sends it, as
        // AnEmptyFolderListGivesAnEmptyReplyList relies on.
        ASSERT_EQ(AECreateList(nullptr, 0, false, &folders_), noErr);
    }
    void TearDown() override {
        AEDisposeDesc(&event_);
        AEDisposeDesc(&reply_);
        AEDisposeDesc(&folders_);
        // Clears a Command-period posted during the test (see StopAtThirdEntry), so it cannot stop
        // the next search.
        ClearCommandPeriod();
    }

    // Goes from path to FSRef, then to FSSpec, then to an alias record appended at index 0, the
    // end of the list. The path must exist, or the first ASSERT fails with the path in its
    // message.
    void AddFolder(const std::string& path) {
        FSRef ref;
        ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr)
            << path;
        FSSpec spec;
        ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr), noErr);
        AliasHandle alias = nullptr;
        ASSERT_EQ(NewAlias(nullptr, &spec, &alias), noErr);
        ASSERT_EQ(AEPutPtr(&folders_, 0, typeAlias, *alias, GetHandleSize(alias)), noErr);
        DisposeHandle(alias);
    }
    // Puts the colon path as raw text, so a root that does not exist can be named and the handler
    // has to coerce it itself.
    void AddFolderText(const std::string& colonPath) {
        ASSERT_EQ(
            AEPutPtr(&folders_, 0, typeChar, colonPath.data(), static_cast<Size>(colonPath.size())),
            noErr);
    }
    // A Boolean is one byte, hence the size 1.
    void Put(AEKeyword key, Boolean value) {
        ASSERT_EQ(AEPutParamPtr(&event_, key, typeBoolean, &value, 1), noErr);
    }
    // Without this parameter results come back as HFS colon paths (HFSPathsAreTheDefaultForm).
    void PutForm(OSType form) {
        ASSERT_EQ(AEPutParamPtr(&event_, keyResultType, typeEnumerated, &form, 4), noErr);
    }
    void PutMax(SInt32 max) {
        ASSERT_EQ(AEPutParamPtr(&event_, keyMaxMatches, typeSInt32, &max, 4), noErr);
    }

    // Dispatches the event; the texts of the reply's direct parameter.
    std::vector<std::string> Run(bool* hasResults = nullptr) {
        // The folder list is attached only at dispatch. Add calls made after Put calls still
        // count, and a second Run re-sends the same list.
        EXPECT_EQ(AEPutParamDesc(&event_, keySearchFolders, &folders_), noErr);
        // Disposing the previous reply lets a test call Run more than once.
        AEDisposeDesc(&reply_);
        EXPECT_EQ(AEProcessAppleEvent(&event_, &reply_), noErr);
        AEDescList list;
        AEInitializeDesc(&list);
        std::vector<std::string> texts;
        // has is false when the reply has no direct-object list; the returned vector then stays
        // empty.
        const bool has = AEGetParamDesc(&reply_, keyDirectObject, typeAEList, &list) == noErr;
        if (hasResults != nullptr) *hasResults = has;
        for (const Element& e : Elements(list)) texts.push_back(e.text);
        AEDisposeDesc(&list);
        return texts;
    }

    // A colon path of an existing folder, from the file layer.
    static std::string ColonPath(const std::string& posix) {
        FSRef ref;
        FSPathMakeRef(reinterpret_cast<const UInt8*>(posix.c_str()), &ref, nullptr);
        CFURLRef url = CFURLCreateFromFSRef(nullptr, &ref);
        CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLHFSPathStyle);
        char buffer[1024] = {};
        CFStringGetCString(path, buffer, sizeof buffer, kCFStringEncodingMacRoman);
        CFRelease(path);
        CFRelease(url);
        return buffer;
    }

    AppleEvent event_;
    AppleEvent reply_;
    AEDescList folders_;
    // A per-test temporary folder; its paths compose with operator/.
    TempDir dir_;
};

// Roots are searched in list order. The text root that cannot be converted yields one stop alert
// quoting it, and both other roots are still searched.
TEST_F(FindCommand, AMissingFolderIsReportedAndTheOtherRootsAreSearched) {
    MakeDir(dir_ / "one");
    WriteFile(dir_ / "one/a");
    MakeDir(dir_ / "two");
    WriteFile(dir_ / "two/b");
    PutForm(kResultPOSIXPath);
    ScopedAlertRecorder alerts;
    AddFolder(dir_ / "one");
    // Only the leaf is missing: the parent is the test's own existing folder.
    const std::string missing = ColonPath(dir_.path()) + ":missing";
    AddFolderText(missing);
    AddFolder(dir_ / "two");
    const auto results = Run();
    EXPECT_EQ(results, (std::vector<std::string>{dir_ / "one/a", dir_ / "two/b"}));
    ASSERT_EQ(alerts.alerts().size(), 1u);
    EXPECT_EQ(alerts.alerts()[0].type, kAlertStopAlert);
    EXPECT_EQ(alerts.alerts()[0].text,
              "Could not convert \"" + missing + "\" into a file specification.");
}

// A file given as a root is reported with its path, the reason, the call chain and the error code.
// The next root is still searched.
TEST_F(FindCommand, ARootThatIsAFileGetsTheTraversalAlert) {
    WriteFile(dir_ / "plain");
    MakeDir(dir_ / "two");
    WriteFile(dir_ / "two/b");
    PutForm(kResultPOSIXPath);
    AddFolder(dir_ / "plain");
    AddFolder(dir_ / "two");
    ScopedAlertRecorder alerts;
    EXPECT_EQ(Run(), (std::vector<std::string>{dir_ / "two/b"}));
    ASSERT_EQ(alerts.alerts().size(), 1u);
    const RecordedAlert& a = alerts.alerts()[0];
    EXPECT_EQ(a.type, kAlertStopAlert);
    EXPECT_EQ(a.text, "An error occurred while searching an item in the search folders list.");
    EXPECT_EQ(a.explanation, dir_ / "plain" +
                                 ": Not a directory. SeekwrightHandler() > IterateFolder() "
                                 "returned error: -1407");
}

// A root deeper than an explanation holds: its beginning gives way (an
// ellipsis, Mac OS Roman 0xC9, stands for it), never the words or the code.
TEST_F(FindCommand, ALongRootIsCutAtItsBeginningSoTheWordsAndCodeFit) {
    // Six components of 60 letters each make the root over 360 bytes long, more than the 255 bytes
    // an explanation holds.
    std::string folder = dir_.path();
    for (int i = 0; i < 6; ++i) {
        folder += "/" + std::string(60, static_cast<char>('a' + i));
        MakeDir(folder);
    }
    const std::string plain = folder + "/plain";
    WriteFile(plain);
    PutForm(kResultPOSIXPath);
    AddFolder(plain);
    ScopedAlertRecorder alerts;
    Run();
    ASSERT_EQ(alerts.alerts().size(), 1u);
    const std::string& bytes = alerts.alerts()[0].explanationBytes;
    const std::string tail =
        "/plain: Not a directory. SeekwrightHandler() > IterateFolder() returned error: -1407";
    // 255 bytes is the whole explanation: 1 ellipsis byte, 170 bytes of the root's end, and the
    // 84-byte tail.
    EXPECT_EQ(bytes.size(), 255u);
    EXPECT_EQ(bytes[0], '\xC9') << bytes;
    EXPECT_TRUE(bytes.ends_with(tail)) << bytes;
    // The tail is 84 bytes, so substr(1, 176) takes the 170 root bytes plus "/plain". Those must
    // be exactly the end of the real path, uncut inside.
    EXPECT_TRUE(plain.ends_with(bytes.substr(1, bytes.size() - tail.size() - 1 + 6)))
        << "the end of the root, as it is";
}

// Beside the matches, the reply says how many matched, whether the search
// was stopped and which folders could not be read (none here).
TEST_F(FindCommand, TheReplyCarriesTheOutcome) {
    // Three files with a limit of 2: the count stops at 2, and reaching the limit does not count
    // as an abort.
    MakeDir(dir_ / "one");
    for (int i = 0; i < 3; ++i) WriteFile(dir_ / ("one/f" + std::to_string(i)));
    PutForm(kResultPOSIXPath);
    PutMax(2);
    AddFolder(dir_ / "one");
    Run();
    // These start at values the reply must overwrite, so a missing parameter shows as a mismatch
    // rather than a pass.
    SInt32 matched = -1, unreadable = -1;
    Boolean aborted = 1;
    EXPECT_EQ(AEGetParamPtr(&reply_, keyItemsMatched, typeSInt32, nullptr, &matched, 4, nullptr),
              noErr);
    EXPECT_EQ(matched, 2);
    EXPECT_EQ(AEGetParamPtr(&reply_, keySearchAborted, typeBoolean, nullptr, &aborted, 1, nullptr),
              noErr);
    EXPECT_EQ(aborted, 0);
    EXPECT_EQ(
        AEGetParamPtr(&reply_, keyUnreadableCount, typeSInt32, nullptr, &unreadable, 4, nullptr),
        noErr);
    EXPECT_EQ(unreadable, 0);
    // Both unreadable lists must be present even when empty.
    for (AEKeyword list : {keyUnreadableFolders, keyUnreadableErrors}) {
        AEDescList items;
        AEInitializeDesc(&items);
        ASSERT_EQ(AEGetParamDesc(&reply_, list, typeAEList, &items), noErr);
        long count = -1;
        EXPECT_EQ(AECountItems(&items, &count), noErr);
        EXPECT_EQ(count, 0);
        AEDisposeDesc(&items);
    }
}

// keyWantSilence drops the stop alert for the file root, but keyWantResults still posts the plain
// summary.
TEST_F(FindCommand, SilenceHidesTheTraversalAlertButNotTheSummary) {
    WriteFile(dir_ / "plain");
    MakeDir(dir_ / "two");
    WriteFile(dir_ / "two/b");
    WriteFile(dir_ / "two/c");
    PutForm(kResultPOSIXPath);
    Put(keyWantSilence, 1);
    Put(keyWantResults, 1);
    AddFolder(dir_ / "plain");
    AddFolder(dir_ / "two");
    ScopedAlertRecorder alerts;
    EXPECT_EQ(Run().size(), 2u);
    ASSERT_EQ(alerts.alerts().size(), 1u);
    const RecordedAlert& a = alerts.alerts()[0];
    EXPECT_EQ(a.type, kAlertPlainAlert);
    EXPECT_EQ(a.text, "Search Results:");
    // The file root is not counted as scanned: 2 matched out of 2. Summary lines are separated by
    // '\r', and the time is given in ticks and in seconds.
    EXPECT_TRUE(a.explanationBytes.starts_with(
        "2 items matched out of 2 items scanned.\rElapsed search time was "))
        << a.explanationBytes;
    EXPECT_TRUE(a.explanationBytes.ends_with(" seconds).")) << a.explanationBytes;
    EXPECT_NE(a.explanationBytes.find(" ticks ("), std::string::npos);
}

// With no folders, the reply still carries an empty list. Two alerts follow: one for the empty
// list and then the summary asked for by keyWantResults.
TEST_F(FindCommand, AnEmptyFolderListGivesAnEmptyReplyList) {
    Put(keyWantResults, 1);
    ScopedAlertRecorder alerts;
    bool hasResults = false;
    EXPECT_TRUE(Run(&hasResults).empty());
    EXPECT_TRUE(hasResults) << "the reply carries the (empty) list";
    ASSERT_EQ(alerts.alerts().size(), 2u);
    EXPECT_EQ(alerts.alerts()[0].explanation,
              "The \"in folders\" parameter is an empty list: nothing was searched in it.");
    EXPECT_TRUE(
        alerts.alerts()[1].explanation.starts_with("0 items matched out of 0 items scanned."));
}

// Hitting the limit of 2 inside "one" ends the search before "two" is visited, and posts no alert.
TEST_F(FindCommand, TheLimitReachedOnTheFirstRootEndsTheSearchQuietly) {
    for (const char* name : {"one", "two"}) {
        MakeDir(dir_ / name);
        for (int i = 0; i < 3; ++i)
            WriteFile(dir_ / (std::string(name) + "/f" + std::to_string(i)));
    }
    PutForm(kResultPOSIXPath);
    PutMax(2);
    AddFolder(dir_ / "one");
    AddFolder(dir_ / "two");
    ScopedAlertRecorder alerts;
    const auto results = Run();
    ASSERT_EQ(results.size(), 2u);
    for (const std::string& r : results) EXPECT_TRUE(r.starts_with(dir_ / "one/")) << r;
    EXPECT_TRUE(alerts.alerts().empty());
}

// No PutForm, so results are colon paths, spelled as ColonPath spells the folder.
TEST_F(FindCommand, HFSPathsAreTheDefaultForm) {
    MakeDir(dir_ / "one");
    WriteFile(dir_ / "one/Read Me");
    AddFolder(dir_ / "one");
    EXPECT_EQ(Run(), (std::vector<std::string>{ColonPath(dir_ / "one") + ":Read Me"}));
}

// Command-period typed while the third entry is shown.
struct StopAtThirdEntry final : ProgressDisplay {
    void Open() override {}
    void Update(CFStringRef, CFStringRef, SInt32, SInt32, SInt32, SInt32, const char*) override {
        if (++updates == 3) PostCommandPeriod();
    }
    void Close() override {}
    int updates = 0;
};

TEST_F(FindCommand, CommandPeriodReturnsTheMatchesSoFarAndCautions) {
    MakeDir(dir_ / "one");
    for (int i = 0; i < 10; ++i) WriteFile(dir_ / ("one/f" + std::to_string(i)));
    PutForm(kResultPOSIXPath);
    Put(keyWantDisplay, 1);
    AddFolder(dir_ / "one");
    AddFolder(dir_ / "one");  // a second root: visited, not walked
    StopAtThirdEntry display;
    // The display is a local variable, so the previous one is put back right after Run, before it
    // goes out of scope.
    ProgressDisplay* previous = SetProgressDisplay(&display);
    ScopedAlertRecorder alerts;
    const auto results = Run();
    SetProgressDisplay(previous);
    // Three results and three updates: the search stops right after the third entry is shown, and
    // the second root is not walked.
    EXPECT_EQ(results.size(), 3u);
    EXPECT_EQ(display.updates, 3);
    EXPECT_TRUE(SearchState.userAborted);
    ASSERT_EQ(alerts.alerts().size(), 1u);
    const RecordedAlert& a = alerts.alerts()[0];
    EXPECT_EQ(a.type, kAlertCautionAlert);
    EXPECT_EQ(a.text, "The search was aborted.");
    EXPECT_EQ(a.explanationBytes,
              "The search was aborted because you pressed \xF0"
              "-. (Command-Period) on the keyboard. Results may be incomplete.");
}

// The handler is called directly with a null reply descriptor and returns noErr either way.
// Whether it alerts depends on the silence of the command dispatched just before.
TEST_F(FindCommand, ACommandWithoutAReplyIsRefusedUnlessTheLastOneWasSilent) {
    AEDesc noReply;
    AEInitializeDesc(&noReply);
    {
        // A silent command first.
        Put(keyWantSilence, 1);
        // This silent Run sets the state that the direct call below consults.
        Run();
        ScopedAlertRecorder alerts;
        EXPECT_EQ(SeekwrightHandler(&event_, &noReply, 0), noErr);
        EXPECT_TRUE(alerts.alerts().empty());
    }
    {
        // Putting the parameter again replaces the earlier value.
        Put(keyWantSilence, 0);
        Run();
        ScopedAlertRecorder alerts;
        EXPECT_EQ(SeekwrightHandler(&event_, &noReply, 0), noErr);
        ASSERT_EQ(alerts.alerts().size(), 1u);
        EXPECT_EQ(alerts.alerts()[0].text, "The reply AppleEvent was not specified.");
        EXPECT_FALSE(alerts.alerts()[0].hasExplanation);
    }
}

// --- The criteria text ------------------------------------------------------------

void SetLine(Str255 line, const std::string& text) {
    // Writes a Pascal string: a length byte, then the bytes. Callers keep text within 255 bytes,
    // the most one length byte can count.
    line[0] = static_cast<unsigned char>(text.size());
    std::memcpy(line + 1, text.data(), text.size());
}

// An event holding only an empty folder list. MyGetAllParameters fills in the defaults, and the
// summary shows them in the order the intake stores them.
TEST(CriteriaText, DefaultsReadAsTheIntakeWritesThem) {
    AppleEvent event;
    AEInitializeDesc(&event);
    AEAddressDesc target;
    AEInitializeDesc(&target);
    ASSERT_EQ(AECreateAppleEvent(kSeekwrightEventClass, kFindEventID, &target,
                                 kAutoGenerateReturnID, kAnyTransactionID, &event),
              noErr);
    AEDescList empty;
    AECreateList(nullptr, 0, false, &empty);
    AEPutParamDesc(&event, keySearchFolders, &empty);
    AEDisposeDesc(&empty);
    // Resets the global SearchParameters, so lines left by earlier tests cannot appear in this
    // text.
    ClearSearchParameters();
    ASSERT_EQ(MyGetAllParameters(&event), noErr);
    AEDisposeDesc(&event);
    char text[kCriteriaTextSize];
    BuildCriteriaText(text, sizeof text);
    EXPECT_STREQ(text, "result type: HFS paths, with: files, without: subfolders folders");
}

// Lines are joined by ", " in order, then the with list, then the without list. An empty with text
// still leaves its separator (", , without:"), while an empty without text drops that part
// entirely.
TEST(CriteriaText, LinesThenWithThenWithout) {
    struct Row {
        const char* name;
        const char* withText;
        const char* withoutText;
        const char* expected;
    } rows[] = {
        {"both lists", " files", " folders",
         "name contains x, up to 3 matches, result type: POSIX paths, with: files, without: "
         "folders"},
        {"nothing on", "", " files folders",
         "name contains x, up to 3 matches, result type: POSIX paths, , without: files folders"},
        {"nothing off", " files", "",
         "name contains x, up to 3 matches, result type: POSIX paths, with: files"},
    };
    for (const Row& row : rows) {
        ClearSearchParameters();
        SetLine(SearchParameters.nameText, "name contains x");
        SetLine(SearchParameters.maxMatchesText, "up to 3 matches");
        SetLine(SearchParameters.resultTypeText, "result type: POSIX paths");
        SetLine(SearchParameters.withText, row.withText);
        SetLine(SearchParameters.withoutText, row.withoutText);
        char text[kCriteriaTextSize];
        BuildCriteriaText(text, sizeof text);
        EXPECT_STREQ(text, row.expected) << row.name;
    }
}

TEST(CriteriaText, IsCutAtItsBoundNeverPastIt) {
    // Every line is set to 255 bytes, so the combined text far exceeds kCriteriaTextSize.
    ClearSearchParameters();
    SearchParametersRecord& p = SearchParameters;
    for (unsigned char* line :
         {p.nameText, p.creatorText, p.fileTypeText, p.sizeText, p.kindText, p.labelText,
          p.dateCreatedText, p.dateModifiedText, p.commentAText, p.commentBText, p.maxMatchesText,
          p.versionText, p.resultTypeText, p.withText, p.withoutText})
        SetLine(line, std::string(255, 'x'));
    char buffer[kCriteriaTextSize + 64];
    // The sentinel fills 64 extra bytes past the stated bound, so any write beyond it is caught.
    std::memset(buffer, 0x5A, sizeof buffer);
    BuildCriteriaText(buffer, kCriteriaTextSize);
    // Cut text fills the bound exactly: kCriteriaTextSize - 1 characters plus the terminator.
    EXPECT_EQ(std::strlen(buffer), kCriteriaTextSize - 1);
    for (std::size_t i = kCriteriaTextSize; i < sizeof buffer; ++i)
        ASSERT_EQ(buffer[i], 0x5A) << "byte " << i << " was written";
}

}  // namespace
