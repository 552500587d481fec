// Disk images named as folders: an HFS image made by hfsutils and an HFS+
// volume in an ISO 9660 hybrid made by xorriso, searched through the command
// line by every kind of criterion, with hls as the oracle of the listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

#include "RunProgram.h"
#include "hfs/HfsImages.h"
#include "meta/MetaTestSupport.h"
#include "support/Fixtures.h"

using namespace sw::test;

namespace {

// Seconds since 1904 (HFS keeps local time; the searches run in UTC).
constexpr std::uint32_t k1995June1 = 2884809600u;
constexpr std::uint32_t k1996Jan1 = 2903299200u;
constexpr std::uint32_t k2001Mar1 = 3066249600u;

class ImageSearch : public ::testing::Test {
  protected:
    // Runs once for the whole suite. It builds old.hfs with hfsutils, keeps hls's listing of it,
    // then builds a plain tree and packs it into hybrid.iso. Every test reads this shared state.
    static void SetUpTestSuite() {
        // Allocated with new so the static members outlive each test; TearDownTestSuite frees
        // them.
        dir = new TempDir;
        hfstest::HfsDisk disk(*dir / "old.hfs", "Old Disk", 1440);
        disk.Run("hmkdir :Apps :Docs :Fonts");
        // The arguments are the colon path, type, creator, data fork, resource fork, creation
        // date, modification date and, optionally, Finder flags. The 1995 creation dates are why
        // "created before 1996-01-01" matches every file but Readme.
        disk.Put(
            ":Apps:Simple Editor", "APPL", "ttxt", hfstest::Pattern(1000, 1),
            metatest::MakeResourceFork({{"vers", 1, metatest::MakeVers("7.0.1", "7.0.1"), ""}}),
            k1995June1, k1996Jan1);
        disk.Put(":Docs:Notes", "TEXT", "ttxt", metatest::FromString("notes"), {}, k1995June1,
                 k1996Jan1, 0x0004 /* color 2 */);
        disk.Put(":Docs:Secret", "TEXT", "ttxt", metatest::FromString("s"), {}, k1995June1,
                 k1996Jan1, 0x4000 /* invisible */);
        disk.Put(":Fonts:Chicago", "FFIL", "DMOV", {},
                 metatest::MakeResourceFork({{"NFNT", 12, {0, 0}, ""}}), k1995June1, k1996Jan1);
        // Readme is the only item dated 2001, so "modified after 1999-01-01" finds only it.
        disk.Put(":Readme", "TEXT", "ttxt", hfstest::Pattern(10, 2), {}, k2001Mar1, k2001Mar1);
        disk.Put(":Alias", "adrp", "MACS", {}, {}, k1995June1, k1996Jan1, 0x8000 /* alias */);
        // -a also lists invisible items such as Secret, and -R recurses into each folder. The
        // listing is captured before the disk is unmounted.
        hls = new std::string(disk.Run("hls -aR"));
        disk.Unmount();

        MakeDir(*dir / "tree");
        MakeDir(*dir / "tree/Dossier");
        MakeDir(*dir / "tree/Привет");
        WriteFile(*dir / "tree/Dossier/Café résumé.txt", "café\n");
        WriteFile(*dir / "tree/Привет/日本語.app", "app");
        WriteFile(*dir / "tree/plain.txt", "p");
        // plain.txt is set to 2020, which makes it the only item dated before 2021. The other
        // files and folders keep the time of the test run.
        hfstest::Shell("touch -d '2020-02-03 04:05:06 UTC' " +
                       hfstest::Quote(*dir / "tree/plain.txt"));
        // Only the two named files get HFS+ types and creators; plain.txt gets none, so the type
        // and creator criteria never select it.
        hfstest::Shell(
            "xorriso -as mkisofs -quiet -hfsplus -V Hybrid -hfsplus-file-creator-type "
            "ttxt TEXT " +
            hfstest::Quote("/Dossier/Café résumé.txt") + " -hfsplus-file-creator-type ABCD APPL " +
            hfstest::Quote("/Привет/日本語.app") + " -o " + hfstest::Quote(*dir / "hybrid.iso") +
            " " + hfstest::Quote(*dir / "tree"));
    }
    static void TearDownTestSuite() {
        delete hls;
        delete dir;
    }

    // Running inside dir lets tests name images by relative path. TZ=UTC makes HFS local dates
    // read as UTC, and the UTF-8 locale keeps non-ASCII names intact.
    static Outcome Find(std::vector<std::string> args) {
        args.insert(args.begin(), "find");
        RunOptions options;
        options.environment = {"TZ=UTC", "LC_ALL=C.UTF-8"};
        options.directory = dir->path();
        return RunProgram(SEEKWRIGHT_BINARY, args, options);
    }

    static TempDir* dir;
    static std::string* hls;
};

TempDir* ImageSearch::dir = nullptr;
std::string* ImageSearch::hls = nullptr;

// Results name the image, then "//", then the path inside it.
TEST_F(ImageSearch, CriteriaOnAnHfsImage) {
    // Traced for "name, colon paths": --no-folders removes Apps, Docs and Fonts, while Chicago and
    // Alias contain no "e". That leaves four files, printed as the volume name with colon
    // separators.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::set<std::string> expected;
    } cases[] = {
        {"file type", {"--file-type-is", "APPL", "old.hfs"}, {"old.hfs//Apps/Simple Editor"}},
        {"creator",
         {"--creator-is", "ttxt", "old.hfs"},
         {"old.hfs//Apps/Simple Editor", "old.hfs//Docs/Notes", "old.hfs//Docs/Secret",
          "old.hfs//Readme"}},
        {"creator, no invisibles",
         {"--creator-is", "ttxt", "--no-invisibles", "old.hfs"},
         {"old.hfs//Apps/Simple Editor", "old.hfs//Docs/Notes", "old.hfs//Readme"}},
        {"name", {"--name-contains", "ote", "old.hfs"}, {"old.hfs//Docs/Notes"}},
        {"name, colon paths",
         {"--name-contains", "e", "--no-folders", "--result", "hfs", "old.hfs"},
         {"Old Disk:Apps:Simple Editor", "Old Disk:Docs:Notes", "Old Disk:Docs:Secret",
          "Old Disk:Readme"}},
        {"modified after, files",
         {"--date-modified-is-after", "1999-01-01", "--no-folders", "old.hfs"},
         {"old.hfs//Readme"}},
        {"created before, files",
         {"--date-created-is-before", "1996-01-01", "--no-folders", "old.hfs"},
         {"old.hfs//Apps/Simple Editor", "old.hfs//Docs/Notes", "old.hfs//Docs/Secret",
          "old.hfs//Fonts/Chicago", "old.hfs//Alias"}},
        {"alias by its Finder flag", {"--kind-is", "alias-file", "old.hfs"}, {"old.hfs//Alias"}},
        {"kind from the resource fork",
         {"--kind-is", "font-file", "old.hfs"},
         {"old.hfs//Fonts/Chicago"}},
        {"version from the resource fork",
         {"--version-is", "7.0.1", "old.hfs"},
         {"old.hfs//Apps/Simple Editor"}},
        // Finder flags 0x0004 are the color index 2, which the Finder shows as label 6.
        {"label", {"--label-is", "6", "old.hfs"}, {"old.hfs//Docs/Notes"}},
        {"size of both forks",
         {"--size-is-greater-than", "1000", "old.hfs"},
         {"old.hfs//Apps/Simple Editor"}},
        {"an item inside the image as the folder",
         {"--name-contains", "e", "old.hfs//Docs"},
         {"old.hfs//Docs/Notes", "old.hfs//Docs/Secret"}},
        {"the image's root with its slash",
         {"--file-type-is", "APPL", "old.hfs/"},
         {"old.hfs//Apps/Simple Editor"}},
    };
    for (const auto& c : cases) {
        // Labels any failure with the case being run.
        SCOPED_TRACE(c.what);
        const Outcome o = Find(c.args);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(Lines(o.out), c.expected) << o.err;
    }
}

// With an absolute location, the posix result carries the full image path. Passing that result's
// folder back as a location must find the same line.
TEST_F(ImageSearch, AbsoluteResultsNameTheImageAndComeBackAsLocations) {
    const Outcome o = Find({"--name-is", "Notes", "--result", "posix", dir->path() + "/old.hfs"});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string notes = dir->path() + "/old.hfs//Docs/Notes\n";
    EXPECT_EQ(o.out, notes);
    // The folder of the result, given back as a location.
    const Outcome back = Find({"--name-is", "Notes", dir->path() + "/old.hfs//Docs"});
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.out, notes);
}

// Every item of the image, as hls lists it.
TEST_F(ImageSearch, TheWholeListingIsWhatHlsShows) {
    const Outcome o = Find({"--folders", "--result", "hfs", "old.hfs"});
    ASSERT_EQ(o.status, 0) << o.err;
    std::set<std::string> expected;
    std::istringstream in(*hls);
    // Headers such as ":Apps:" start and end with a colon. Names before the first header sit at
    // the root, so "Readme" becomes "Old Disk:Readme" and "Simple Editor" under ":Apps:" becomes
    // "Old Disk:Apps:Simple Editor".
    std::string line, folder = ":";
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line.front() == ':' && line.back() == ':') {
            folder = line;
            continue;
        }
        // hls -a prints names only, several per line in columns: none of the
        // fixture's names holds two spaces.
        std::size_t at = 0;
        while (at < line.size()) {
            std::size_t end = line.find("  ", at);
            // When no double space follows, substr with npos takes the rest of the line.
            std::string name = line.substr(at, end == std::string::npos ? end : end - at);
            if (!name.empty()) expected.insert("Old Disk" + folder + name);
            if (end == std::string::npos) break;
            // This skips the column padding. If only spaces remain, npos exceeds the line size and
            // the loop ends.
            at = line.find_first_not_of(' ', end);
        }
    }
    // Guards against an empty hls listing, which would make the comparison vacuous.
    ASSERT_FALSE(expected.empty()) << *hls;
    EXPECT_EQ(Lines(o.out), expected) << *hls;
}

// HFS+ keeps names decomposed (as xorriso wrote them), and results are the
// names as stored.
constexpr const char* kCafeName = "Cafe\xCC\x81 re\xCC\x81sume\xCC\x81.txt";
// The search below types "résumé" composed and must still match these decomposed bytes.
const std::string kCafe = std::string("hybrid.iso//Dossier/") + kCafeName;

TEST_F(ImageSearch, CriteriaOnAnHfsPlusHybrid) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::set<std::string> expected;
    } cases[] = {
        {"file type", {"--file-type-is", "APPL", "hybrid.iso"}, {"hybrid.iso//Привет/日本語.app"}},
        {"creator", {"--creator-is", "ttxt", "hybrid.iso"}, {kCafe}},
        {"name typed composed", {"--name-contains", "résumé", "hybrid.iso"}, {kCafe}},
        {"modified after",
         {"--date-modified-is-after", "2021-01-01", "--no-folders", "hybrid.iso"},
         {kCafe, "hybrid.iso//Привет/日本語.app"}},
        {"modified before",
         {"--date-modified-is-before", "2021-01-01", "hybrid.iso"},
         {"hybrid.iso//plain.txt"}},
        {"colon paths",
         {"--name-contains", "a", "--no-folders", "--result", "hfs", "hybrid.iso"},
         {"Hybrid:Dossier:" + std::string(kCafeName), "Hybrid:Привет:日本語.app",
          "Hybrid:plain.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = Find(c.args);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(Lines(o.out), c.expected) << o.err;
    }
}

TEST_F(ImageSearch, ACorruptImageIsNamedWithTheReason) {
    hfstest::Bytes image = hfstest::ReadAll(*dir / "old.hfs");
    // A truncated copy is written to cut.hfs, so the shared old.hfs stays whole for the other
    // tests.
    image.resize(3000);  // the volume header stays, the catalog is gone
    hfstest::WriteAll(*dir / "cut.hfs", image);
    const Outcome o = Find({"cut.hfs"});
    EXPECT_NE(o.status, 0);
    EXPECT_EQ(o.out, "");
    // The error must name the image and give a reason after the colon.
    EXPECT_NE(o.err.find("cut.hfs: not a readable HFS or HFS+ volume: "), std::string::npos)
        << o.err;
    // The search's own alert gives the same reason, not "not a folder".
    EXPECT_EQ(o.err.find("Not a directory"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("-1407"), std::string::npos) << o.err;
}

}  // namespace

namespace {

// The Finder before System 7 kept comments in the invisible "Desktop" file
// at the volume's root, as 'FCMT' resources whose ID a file's extended
// Finder information (fdComment, byte 10) names. hfsutils cannot set that
// ID, so the file's catalog record is patched where the format puts it.
TEST(ImageComments, ClassicCommentsComeFromTheDesktopFile) {
    TempDir dir;
    const std::string image = dir / "comments.hfs";
    {
        hfstest::HfsDisk disk(image, "Commented Disk", 800);
        // A length byte followed by the text: "An old comment" has 14 characters.
        metatest::Bytes comment = {14};
        for (char c : std::string("An old comment")) comment.push_back(std::uint8_t(c));
        // The Desktop file is made invisible and carries one FCMT resource with ID 7.
        disk.Put(":Desktop", "FNDR", "ERIK", {},
                 metatest::MakeResourceFork({{"FCMT", 7, comment, ""}}), k1995June1, k1996Jan1,
                 0x4000);
        disk.Put(":Commented", "TEXT", "CMNT", metatest::FromString("c"), {}, k1995June1,
                 k1996Jan1);
        disk.Put(":Plain", "TEXT", "CMNT", metatest::FromString("p"), {}, k1995June1, k1996Jan1);
    }
    hfstest::Bytes bytes = hfstest::ReadAll(image);
    // The file record's key: its length (15, not counting itself), a
    // reserved byte, parent 2, name "Commented"; the record follows at the
    // next even offset.
    const std::string key = std::string("\x0F\0\0\0\0\x02\x09", 7) + "Commented";
    auto at = std::search(bytes.begin(), bytes.end(), key.begin(), key.end());
    ASSERT_NE(at, bytes.end());
    // The key is 7 bytes plus the 9-byte name, 16 in all. That offset is already even, so the
    // record starts right after the key.
    const std::size_t record = static_cast<std::size_t>(at - bytes.begin()) + 16;
    ASSERT_EQ(bytes[record], 2) << "not a file record";
    // Bytes 10 and 11 of the extended Finder information, high byte first, hold 7, the ID of the
    // FCMT resource.
    bytes[record + 56 + 10] = 0;
    bytes[record + 56 + 11] = 7;
    hfstest::WriteAll(image, bytes);

    RunOptions options;
    options.directory = dir.path();
    // Plain shares creator CMNT but has no comment, so the does-not-contain case picks only it;
    // the Desktop file's creator keeps it out.
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"find", "--classic-comments-contain", "old comment", "comments.hfs"},
         "comments.hfs//Commented\n"},
        {{"find", "--comments-contain", "An old", "comments.hfs"}, "comments.hfs//Commented\n"},
        {{"find", "--classic-comments-do-not-contain", "old", "--creator-is", "CMNT",
          "comments.hfs"},
         "comments.hfs//Plain\n"},
    };
    for (const auto& c : cases) {
        const Outcome o = RunProgram(SEEKWRIGHT_BINARY, c.args, options);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, c.expected) << o.err;
    }
    const Outcome json = RunProgram(
        SEEKWRIGHT_BINARY, {"find", "--json", "--name-is", "Commented", "comments.hfs"}, options);
    // The JSON output reports the classic comment text under the "classic" key.
    EXPECT_NE(json.out.find("\"classic\":\"An old comment\""), std::string::npos) << json.out;
}

}  // namespace
