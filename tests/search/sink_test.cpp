// Where matches go: the result list by default, or a caller's match sink,
// which gets the same elements in the same order and can stop the search;
// and the caller's depth limit on the walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "params/Terminology.h"
#include "search/SearchFixture.h"

using namespace sw::test;

namespace {

struct Taken {
    std::vector<std::pair<DescType, std::string>> elements;
    std::vector<std::string> roots;
    std::size_t stopAfter = 0;  // 0: take everything
};

void WalkEverything(OSType form) {
    DefaultParameters(form);
    SearchParameters.wantSubfolders = SearchParameters.wantFolders = 1;
}

bool Take(void* context, DescType type, const void* data, Size size) {
    auto* taken = static_cast<Taken*>(context);
    taken->elements.emplace_back(type, std::string(static_cast<const char*>(data), size));
    return taken->stopAfter == 0 || taken->elements.size() < taken->stopAfter;
}

void RootBegins(void* context, CFStringRef rootPath) {
    std::string utf8;
    Utf16ToUtf8(
        std::u16string(reinterpret_cast<const char16_t*>(CFStringGetCharactersPtr(rootPath)),
                       static_cast<std::size_t>(CFStringGetLength(rootPath))),
        &utf8);
    static_cast<Taken*>(context)->roots.push_back(utf8);
}

// root/f0..f4, root/sub/g0..g4, root/sub/deep/h0; one name outside Mac OS
// Roman, so that both text types are taken.
class MatchSinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = dir_ / "root";
        MakeDir(root_);
        MakeDir(root_ + "/sub");
        MakeDir(root_ + "/sub/deep");
        for (int i = 0; i < 5; ++i) {
            WriteFile(root_ + "/f" + std::to_string(i));
            WriteFile(root_ + "/sub/g" + std::to_string(i));
        }
        WriteFile(root_ + "/sub/deep/\xD0\x96");
    }
    void TearDown() override {
        SetMatchSink({});
        SetSearchDepthLimit(0);
    }
    TempDir dir_;
    std::string root_;
};

TEST_F(MatchSinkTest, TheSinkTakesWhatTheListWouldHoldAndTheListStaysEmpty) {
    for (OSType form :
         {kResultPOSIXPath, kResultName, kResultHFSPath, kResultFileSpec, kResultAlias}) {
        WalkEverything(form);
        const WalkResult listed = Walk(root_);
        ASSERT_EQ(listed.err, noErr);
        ASSERT_EQ(listed.elements.size(), 13u) << std::hex << form;  // 11 files, 2 folders

        Taken taken;
        SetMatchSink({Take, &taken, RootBegins});
        WalkEverything(form);
        const WalkResult sunk = Walk(root_);
        SetMatchSink({});
        EXPECT_EQ(sunk.err, noErr);
        EXPECT_TRUE(sunk.elements.empty()) << "the sink's matches are not kept";
        ASSERT_EQ(taken.elements.size(), listed.elements.size());
        for (std::size_t i = 0; i < taken.elements.size(); ++i) {
            EXPECT_EQ(taken.elements[i].first, listed.elements[i].type) << i;
            EXPECT_EQ(taken.elements[i].second, listed.elements[i].bytes) << i;
        }
        EXPECT_EQ(SearchState.itemsMatched, static_cast<SInt32>(listed.elements.size()));
        ASSERT_EQ(taken.roots.size(), 1u) << "told once, as the root's walk begins";
        EXPECT_TRUE(form == kResultHFSPath ? taken.roots[0].find(":root") != std::string::npos
                                           : taken.roots[0] == root_)
            << taken.roots[0];
    }
}

TEST_F(MatchSinkTest, ASinkThatTakesNoMoreStopsTheSearch) {
    for (std::size_t stopAfter : {1u, 3u, 7u}) {
        Taken taken;
        taken.stopAfter = stopAfter;
        SetMatchSink({Take, &taken});
        WalkEverything(kResultPOSIXPath);
        const WalkResult walked = Walk(root_);
        EXPECT_EQ(walked.err, noErr) << stopAfter;
        EXPECT_EQ(taken.elements.size(), stopAfter);
        EXPECT_EQ(SearchState.itemsMatched, static_cast<SInt32>(stopAfter));
        EXPECT_FALSE(SearchGoesOn()) << stopAfter;
        EXPECT_FALSE(SearchState.userAborted) << "a stop, not Command-period";
        EXPECT_TRUE(walked.pathRestored) << stopAfter;
    }
}

TEST_F(MatchSinkTest, TheDepthLimitCountsLevelsBelowTheRoot) {
    const struct Row {
        UInt32 limit;
        std::size_t matches;  // files and folders
    } rows[] = {{1, 6}, {2, 12}, {3, 13}, {4, 13}, {0, 13}};
    for (const Row& row : rows) {
        SetSearchDepthLimit(row.limit);
        WalkEverything(kResultName);
        const WalkResult walked = Walk(root_);
        EXPECT_EQ(walked.err, noErr) << row.limit;
        EXPECT_EQ(walked.elements.size(), row.matches) << "limit " << row.limit;
        EXPECT_TRUE(walked.pathRestored) << row.limit;
    }
    SetSearchDepthLimit(0);
}

}  // namespace
