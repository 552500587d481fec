// The walk below a root on real trees: the order and counts of the old
// recursive walk however deep the tree, the match limit before a matched
// folder is entered, Command-period deep down, and folders that cannot be read.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Events.h"
#include "search/SearchFixture.h"

using namespace sw::test;

namespace {

std::string NameOf(const HFSUniStr255& name) {
    std::string utf8;
    Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(name.unicode), name.length),
                &utf8);
    return utf8;
}

// The order the engine must keep: the recursive walk it replaced, written
// against the file layer alone, with a batch of 113 per level. Every entry
// by POSIX path, a folder before its contents; invisible items left out of
// the list (not out of the walk) when `visibleOnly`.
void ReferenceWalk(const FSRef& folder, const std::string& path, bool visibleOnly,
                   std::vector<std::string>* out, int* entries) {
    FSIterator it = nullptr;
    ASSERT_EQ(FSOpenIterator(&folder, kFSIterateFlat, &it), noErr) << path;
    std::vector<FSCatalogInfo> infos(kBulkEntryCount);
    std::vector<FSRef> refs(kBulkEntryCount);
    std::vector<HFSUniStr255> names(kBulkEntryCount);
    OSErr err = noErr;
    while (err == noErr) {
        UInt32 n = 0;
        err = FSGetCatalogInfoBulk(it, kBulkEntryCount, &n, nullptr,
                                   kFSCatInfoNodeFlags | kFSCatInfoFinderInfo, infos.data(),
                                   refs.data(), nullptr, names.data());
        for (UInt32 i = 0; i < n; ++i) {
            ++*entries;
            const std::string child = path + "/" + NameOf(names[i]);
            if (!visibleOnly || (FSCatalogInfoFinderFlags(&infos[i]) & kIsInvisible) == 0)
                out->push_back(child);
            if (infos[i].nodeFlags & kFSNodeIsDirectoryMask)
                ReferenceWalk(refs[i], child, visibleOnly, out, entries);
        }
    }
    EXPECT_EQ(err, errFSNoMoreItems) << path;
    FSCloseIterator(it);
}

FSRef RefOf(const std::string& path) {
    FSRef ref{};
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr)
        << path;
    return ref;
}

void WalkEverything(OSType form) {
    DefaultParameters(form);
    SearchParameters.wantSubfolders = SearchParameters.wantFolders = 1;
}

// A chain of folders "a" deeper than the levels with batch buffers of their
// own, each level holding more entries than one bulk read delivers and a
// side folder "b" (with "c" inside) as large, so that the walk parks the
// rest of a batch at every deep level, sometimes twice, and what a parked
// level left in the shared buffer is overwritten before it resumes. Some files and side folders
// carry the invisible flag, which the visibility test reads from parked entries too.
TEST(Walk, DeepAndWideTreesKeepTheOrderAndCountsOfTheRecursiveWalk) {
    TempDir dir;
    const bool flags = SupportsUserXattrs(dir.path());
    constexpr int kLevels = 14, kFiles = 130, kSideFiles = 120;
    std::string level = dir / "root";
    MakeDir(level);
    const std::string root = level;
    for (int l = 0; l < kLevels; ++l) {
        for (int f = 0; f < kFiles; ++f) {
            const std::string file = level + "/f" + std::to_string(f);
            WriteFile(file);
            if (flags && f % 7 == 3)
                SetXattr(file, "user.com.apple.FinderInfo", FinderInfo(0x4000));
        }
        MakeDir(level + "/b");
        MakeDir(level + "/b/c");
        WriteFile(level + "/b/c/g");
        // Enough for the side folder's reads to overwrite a whole shared batch.
        for (int h = 0; h < kSideFiles; ++h) WriteFile(level + "/b/h" + std::to_string(h));
        if (flags && l % 2 == 1)
            SetXattr(level + "/b", "user.com.apple.FinderInfo", FinderInfo(0x4000));
        level += "/a";
        MakeDir(level);
    }

    std::vector<std::string> expected;
    int entries = 0;
    ReferenceWalk(RefOf(root), root, flags, &expected, &entries);
    ASSERT_EQ(entries, kLevels * (kFiles + kSideFiles + 4));  // and a, b, b/c, b/c/g

    WalkEverything(FourCC("pat2"));
    SearchParameters.wantInvisibles = !flags;
    WalkResult r = Walk(root);
    ASSERT_EQ(r.err, noErr);
    EXPECT_TRUE(r.pathRestored);
    EXPECT_EQ(SearchState.itemsScanned, entries);
    EXPECT_EQ(SearchState.foldersScanned, kLevels * 3);
    EXPECT_EQ(SearchState.itemsMatched, static_cast<SInt32>(expected.size()));
    ASSERT_EQ(r.texts.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(r.texts[i], expected[i]) << "result " << i << " out of order or wrong";
    EXPECT_TRUE(r.unreadable.empty());
}

// A/B/C/f with folders wanted: each limit gives exactly that many results,
// and nothing is evaluated after the match that reached it (a matched
// folder is not entered).
TEST(Walk, TheLimitStopsBeforeAMatchedFolderIsEntered) {
    TempDir dir;
    MakeDir(dir / "A");
    MakeDir(dir / "A/B");
    MakeDir(dir / "A/B/C");
    WriteFile(dir / "A/B/C/f");
    const std::vector<std::string> all = {dir / "A", dir / "A/B", dir / "A/B/C", dir / "A/B/C/f"};
    for (int max : {1, 2, 3, 4, 5}) {
        WalkEverything(FourCC("pat2"));
        SearchParameters.maxMatches = max;
        WalkResult r = Walk(dir.path());
        const std::size_t n = std::min<std::size_t>(max, all.size());
        EXPECT_EQ(r.err, noErr) << "max " << max;
        EXPECT_EQ(r.texts, std::vector<std::string>(all.begin(), all.begin() + n)) << "max " << max;
        EXPECT_EQ(SearchState.itemsMatched, static_cast<SInt32>(n)) << "max " << max;
        EXPECT_EQ(SearchState.itemsScanned, static_cast<SInt32>(n)) << "max " << max;
        EXPECT_EQ(SearchState.foldersMatched, static_cast<SInt32>(std::min(n, std::size_t{3})))
            << "max " << max;
        EXPECT_EQ(SearchState.searchActive, max > 4) << "max " << max;
        EXPECT_TRUE(r.pathRestored) << "max " << max;
    }
}

int updatesUntilStop = 0;
void StopAtUpdate(CFStringRef, CFStringRef, SInt32, SInt32, SInt32, SInt32, const char*) {
    if (--updatesUntilStop == 0) PostCommandPeriod();
}

// Command-period typed at a file twelve levels down (the 35th entry; a
// folder's own poll would come after the entries below it): every level
// ends, the matches so far are those of the full walk up to that entry, the
// path is whole again.
TEST(Walk, CommandPeriodDeepDownEndsEveryLevel) {
    TempDir dir;
    std::string level = dir / "root";
    const std::string root = level;
    MakeDir(level);
    for (int l = 0; l < 16; ++l) {
        WriteFile(level + "/f");
        WriteFile(level + "/g");
        level += "/a";
        MakeDir(level);
    }
    WalkEverything(FourCC("pat2"));
    const std::vector<std::string> full = Walk(root).texts;
    ASSERT_EQ(full.size(), 48u);

    WalkEverything(FourCC("pat2"));
    SearchParameters.wantDisplay = 1;
    updatesUntilStop = 35;
    const SearchProgress previous = SetSearchProgress({StopAtUpdate});
    WalkResult r = Walk(root);
    SetSearchProgress(previous);
    ClearCommandPeriod();
    EXPECT_EQ(r.err, noErr);
    EXPECT_TRUE(SearchState.userAborted);
    EXPECT_EQ(SearchState.itemsScanned, 35);
    EXPECT_EQ(r.texts, std::vector<std::string>(full.begin(), full.begin() + 35));
    EXPECT_TRUE(r.pathRestored);
}

// What a walk as an unprivileged user reports, written by the child that
// ran it: "count N", then "path P CODE" per recorded folder, then the results.
struct UnreadableReport {
    int status = -1;
    int count = -1;
    std::vector<std::string> paths;
    std::vector<int> codes;
    std::vector<std::string> results;
};

UnreadableReport WalkAsNobody(const std::string& root, OSType form) {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        alarm(60);
        // As root, permissions are no obstacle: become nobody.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                               setresuid(65534, 65534, 65534) != 0))
            _exit(3);
        WalkEverything(form);
        WalkResult r = Walk(root);
        std::ostringstream text;
        text << "count " << SearchState.unreadableCount << "\n";
        for (std::size_t i = 0; i < r.unreadable.size(); ++i)
            text << "path " << r.unreadable[i] << " " << r.unreadableErrors[i] << "\n";
        for (const std::string& t : r.texts) text << "result " << t << "\n";
        const std::string bytes = text.str();
        const bool written =
            write(out[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        _exit(r.err == noErr && r.pathRestored && written ? 0 : 4);
    }
    close(out[1]);
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    UnreadableReport report;
    int status = 0;
    waitpid(pid, &status, 0);
    report.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::istringstream lines(bytes);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("count ")) report.count = std::stoi(line.substr(6));
        if (line.starts_with("path ")) {
            const std::size_t blank = line.rfind(' ');
            report.paths.push_back(line.substr(5, blank - 5));
            report.codes.push_back(std::stoi(line.substr(blank + 1)));
        }
        if (line.starts_with("result ")) report.results.push_back(line.substr(7));
    }
    return report;
}

// 102 folders at the top and one ten levels down may not be read: each is
// counted, the first 100 met are named by their POSIX path (in a colon-path
// walk too) with the code for "Permission denied", they are still results
// themselves, and everything else is walked.
TEST(Walk, UnreadableFoldersAreCountedAndTheFirstOnesNamed) {
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string root = dir / "root";
    MakeDir(root);
    std::vector<std::string> locked;
    for (int i = 0; i < 102; ++i) {
        locked.push_back(root + "/locked" + std::to_string(i));
        MakeDir(locked.back());
        WriteFile(locked.back() + "/hidden-by-permissions");
    }
    std::string deep = root + "/deep";
    MakeDir(deep);
    for (int l = 0; l < 10; ++l) {
        WriteFile(deep + "/f");
        deep += "/d";
        MakeDir(deep);
    }
    WriteFile(deep + "/hidden-by-permissions");
    locked.push_back(deep);
    for (const std::string& folder : locked) ASSERT_EQ(chmod(folder.c_str(), 0), 0) << folder;

    for (OSType form : {FourCC("pat2"), FourCC("path")}) {
        const UnreadableReport r = WalkAsNobody(root, form);
        const std::string row = form == FourCC("pat2") ? "posix walk" : "colon-path walk";
        ASSERT_EQ(r.status, 0) << row;
        EXPECT_EQ(r.count, 103) << row;
        ASSERT_EQ(r.paths.size(), 100u) << row;
        std::set<std::string> all(locked.begin(), locked.end());
        std::set<std::string> named;
        for (std::size_t i = 0; i < r.paths.size(); ++i) {
            EXPECT_TRUE(all.count(r.paths[i])) << row << ": " << r.paths[i];
            EXPECT_EQ(r.codes[i], afpAccessDenied) << row << ": " << r.paths[i];
            named.insert(r.paths[i]);
        }
        EXPECT_EQ(named.size(), 100u) << row << ": each named once";
        for (const std::string& result : r.results)
            EXPECT_EQ(result.find("hidden-by-permissions"), std::string::npos) << row;
        // 102 locked folders at the top, "deep", and its chain's ten files
        // and ten folders (the last one locked).
        EXPECT_EQ(r.results.size(), 102u + 1 + 10 + 10) << row;
    }
}

}  // namespace
