// Font files made by tools nobody here wrote: their resource forks are what
// the font kind and its probe read.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "search/FinderTests.h"
#include "search/SearchFixture.h"

using namespace sw::test;

namespace {

bool ToolRuns(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

FSSpec SpecOf(const std::string& path) {
    FSRef ref;
    FSSpec spec{};
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr)
        << path;
    EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr), noErr)
        << path;
    return spec;
}

bool FontsProbed(const std::string& path) {
    const FSSpec spec = SpecOf(path);
    return HasFontResources(&spec);
}

std::vector<std::string> FontsIn(const std::string& dir) {
    DefaultParameters(FourCC("name"));
    SearchParameters.fileKind = FourCC("font");
    SearchParameters.kindOp = kOpIs;
    const WalkResult r = Walk(dir);
    EXPECT_EQ(r.err, noErr);
    ClearSearchParameters();
    return r.texts;
}

// t1mac's AppleDouble: Finder information (LWFN) and a fork of 'POST' resources.
TEST(RealFonts, T1macAppleDoubleIsAFont) {
    const std::string pfa = "/usr/share/groff/1.22.4/font/devps/freeeuro.pfa";
    if (!ToolRuns("t1mac --version") || !std::filesystem::exists(pfa))
        GTEST_SKIP() << "needs t1mac (t1utils) and groff's freeeuro.pfa";
    TempDir dir;
    WriteFile(dir / "FreeEuro", "");
    ASSERT_TRUE(ToolRuns("t1mac --appledouble -n FreeEuro " + pfa + " " + (dir / "._FreeEuro")));
    WriteFile(dir / "plain", "");
    EXPECT_TRUE(FontsProbed((dir / "FreeEuro"))) << "its 'POST' resources";
    EXPECT_FALSE(FontsProbed((dir / "plain")));
    EXPECT_EQ(FontsIn(dir.path()), std::vector<std::string>{"FreeEuro"});
}

// fontforge's .dfont: a resource fork ('sfnt' and 'FOND') in the data fork.
// Under its own name it is a font by extension; as the resource fork of a
// suitcase (type FFIL) its 'FOND' makes that one a font.
TEST(RealFonts, FontforgeDfontByExtensionAndAsASuitcaseFork) {
    if (!ToolRuns("fontforge -version")) GTEST_SKIP() << "needs fontforge (fontforge-nox)";
    TempDir dir;
    if (!SupportsUserXattrs(dir.path())) GTEST_SKIP() << "no user extended attributes here";
    const std::string work = dir / "work";
    MakeDir(work);
    const std::string script = work + "/make.pe";
    WriteFile(script,
              "New()\nSetFontNames(\"SwTest\",\"SwTest\",\"SwTest\")\nSelect(0u41)\n"
              "SetWidth(500)\nGenerate(\"" +
                  work + "/SwTest.dfont\", \"\", 0)\n");
    ASSERT_TRUE(ToolRuns("fontforge -lang=ff -script " + script));
    std::ifstream in(work + "/SwTest.dfont", std::ios::binary);
    const std::string fork((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(fork.empty());

    const std::string fonts = dir / "fonts";
    MakeDir(fonts);
    WriteFile(fonts + "/SwTest.dfont", fork);
    WriteFile(fonts + "/Suitcase", "");
    ASSERT_TRUE(
        SetXattr(fonts + "/Suitcase", "user.com.apple.FinderInfo", FinderInfo(0, "FFIL", "DMOV")));
    ASSERT_TRUE(SetXattr(fonts + "/Suitcase", "user.com.apple.ResourceFork", fork));
    WriteFile(fonts + "/EmptySuitcase", "");
    ASSERT_TRUE(SetXattr(fonts + "/EmptySuitcase", "user.com.apple.FinderInfo",
                         FinderInfo(0, "FFIL", "DMOV")));
    EXPECT_TRUE(FontsProbed((fonts + "/Suitcase")));
    std::vector<std::string> found = FontsIn(fonts);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"Suitcase", "SwTest.dfont"}));
}

// A .dfont from a Debian package (ruby-prawn's): a font by its extension,
// whatever it holds, and its data fork is a resource fork with font resources.
TEST(RealFonts, PackagedDfontIsAFontByExtension) {
    const std::string packaged = "/usr/share/ruby-prawn/fonts/Panic+Sans.dfont";
    if (!std::filesystem::exists(packaged)) GTEST_SKIP() << "needs ruby-prawn's " << packaged;
    TempDir dir;
    std::ifstream in(packaged, std::ios::binary);
    const std::string fork((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WriteFile(dir / "Panic+Sans.dfont", fork);
    WriteFile(dir / "Panic+Sans", "");
    EXPECT_EQ(FontsIn(dir.path()), std::vector<std::string>{"Panic+Sans.dfont"});
    // The same bytes as the resource fork of a file of no type, in a `._`
    // sidecar (too large for an attribute): its font resources are found.
    std::string sidecar("\x00\x05\x16\x07\x00\x02\x00\x00", 8);
    sidecar.append(16, '\0');
    sidecar += std::string("\x00\x01\x00\x00\x00\x02\x00\x00\x00\x26", 10);
    for (int shift = 24; shift >= 0; shift -= 8)
        sidecar += static_cast<char>((fork.size() >> shift) & 0xFF);
    WriteFile(dir / "._Panic+Sans", sidecar + fork);
    EXPECT_TRUE(FontsProbed(dir / "Panic+Sans"));
}

}  // namespace
