// The Finder's comment answer from another process: the Get Data event for
// 'comt' sent to the running application (a flattened event on the bus, and
// `seekwright send --app`) gets the reply the in-process Finder gives.

#include <gtest/gtest.h>

#include <string>

#include "app/bus/BusTestSupport.h"
#include "meta/MetaTestSupport.h"
#include "platform/BusClient.h"
#include "platform/Finder.h"
#include "support/Fixtures.h"

using namespace bustest;

namespace {

// Copies the bytes one for one into a std::string, so the binary property list read from disk can
// be stored as an extended attribute value unchanged.
std::string Str(const metatest::Bytes& b) {
    return std::string(b.begin(), b.end());
}

// The Get Data event for the comment of `item` (its colon path), as the
// search builds it.
std::string GetDataBuild(const char* itemClass, const std::string& item) {
    // The event asks for the comt property of an object of class itemClass, named by the colon
    // path in item, with from:null() so the name alone locates it. The item is placed between the
    // double quotes as it stands.
    return std::string(
               "'----':obj {form:prop,want:type(prop),seld:type(comt),from:obj {want:type(") +
           itemClass + "),form:name,seld:\"" + item + "\",from:null()}}";
}

// What a reply says: "errn N" or the comment text in UTF-8.
std::string Answer(const AppleEvent* reply) {
    // errn starts at zero so that a reply with no keyErrorNumber parameter falls through to
    // reading the text.
    SInt32 errn = 0;
    DescType actual;
    Size size = 0;
    // Only a nonzero error number counts as a failure: a reply that carries errn 0 is still read
    // as text.
    if (AEGetParamPtr(reply, keyErrorNumber, typeSInt32, &actual, &errn, sizeof errn, &size) ==
            noErr &&
        errn != 0)
        return "errn " + std::to_string(errn);
    AEDesc text;
    AEInitializeDesc(&text);
    // A reply with no direct object that can be read as typeUnicodeText gives "no text", which
    // matches no row's expectation, so the test reports it instead of reading garbage.
    if (AEGetParamDesc(reply, keyDirectObject, typeUnicodeText, &text) != noErr) return "no text";
    // The data size is in bytes and each UTF-16 unit takes two, so a 10-byte comment gives 5
    // units.
    std::u16string units(static_cast<std::size_t>(AEGetDescDataSize(&text)) / 2, u'\0');
    AEGetDescData(&text, units.data(), static_cast<Size>(units.size() * 2));
    AEDisposeDesc(&text);
    CFStringRef s =
        CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(units.data()),
                                     static_cast<CFIndex>(units.size()));
    // The buffer starts zeroed, so an empty comment leaves it empty and the answer is "text ",
    // which the no comment row expects.
    char buffer[1024] = {};
    CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8);
    CFRelease(s);
    return std::string("text ") + buffer;
}

// Each row sends one event three ways and holds every way to the same expected answer: AESend to
// the in-process responder, SendAppleEventToApp to the running application, and the seekwright
// tool.
TEST(AppBusFinderComment, EveryProcessGetsTheInProcessAnswer) {
    sw::test::TempDir dir;
    // Every comment in this test is stored as a user extended attribute, so a file system without
    // them cannot run it.
    if (!sw::test::SupportsUserXattrs(dir.path())) GTEST_SKIP() << "no user extended attributes";
    const std::string root = dir.path();
    sw::test::WriteFile(dir / "xdg", "x");
    ASSERT_TRUE(sw::test::SetXattr(dir / "xdg", "user.xdg.comment", "memo 日本語"));
    sw::test::MakeDir(dir / "folder");
    ASSERT_TRUE(sw::test::SetXattr(dir / "folder", "user.xdg.comment", "Ελληνικά"));
    sw::test::WriteFile(dir / "plist", "x");
    // The property list comment lives in the Apple metadata attribute as binary property list data
    // read from test data, and the row for it expects the text Draft.
    ASSERT_TRUE(sw::test::SetXattr(
        dir / "plist", "user.com.apple.metadata:kMDItemFinderComment",
        Str(metatest::ReadFile(std::string(SW_TEST_DATA) + "/bplist/ascii-short.bplist"))));
    // "none" carries no comment attribute at all, and the expected answer is empty text rather
    // than an error.
    sw::test::WriteFile(dir / "none", "x");
    // Rows append ":name" to this colon path. A folder is named with a trailing colon and asked
    // for with class cfol.
    const std::string colon = ColonPath(root);

    struct Row {
        const char* name;
        const char* itemClass;
        std::string item;
        std::string expected;
    } rows[] = {
        {"user.xdg.comment", "file", colon + ":xdg", "text memo 日本語"},
        {"a folder, 'cfol' and a trailing colon", "cfol", colon + ":folder:", "text Ελληνικά"},
        {"the property list", "file", colon + ":plist", "text Draft"},
        {"no comment", "file", colon + ":none", "text "},
        {"no such item", "file", colon + ":missing", "errn -1728"},
        {"a file asked for as a folder", "cfol", colon + ":xdg:", "errn -1728"},
        {"an unknown volume", "file", "NoSuchVolume:xdg", "errn -1728"},
    };

    // The application must be ready before any remote send. The in-process Finder responder is
    // installed so the local AESend has a handler to answer it.
    AppProcess app;
    ASSERT_TRUE(app.WaitUntilReady()) << app.Errors();
    ASSERT_EQ(InstallFinderResponder(), noErr);
    for (const Row& row : rows) {
        // The same build text both builds the local event and is handed to seekwright send, so
        // every route receives identical parameters.
        const std::string build = GetDataBuild(row.itemClass, row.item);
        Desc event, local, remote;
        const OSType finder = kFinderSignature;
        ASSERT_EQ(
            AEBuildAppleEvent(kAECoreSuite, kAEGetData, typeApplSignature, &finder, sizeof finder,
                              kAutoGenerateReturnID, kAnyTransactionID, &event.d, build.c_str()),
            noErr)
            << row.name;
        ASSERT_EQ(AESend(&event.d, &local.d, kAEWaitReply, kAENormalPriority, kNoTimeOut, nullptr,
                         nullptr),
                  noErr)
            << row.name;
        // Both the local and remote replies are read through Answer, so the text and error forms
        // are compared the same way.
        EXPECT_EQ(Answer(&local.d), row.expected) << row.name << " in process";

        // BusClientLastError is appended so that a failed send shows why the bus call failed.
        ASSERT_EQ(SendAppleEventToApp(&event.d, &remote.d, true), noErr)
            << row.name << ": " << BusClientLastError();
        EXPECT_EQ(Answer(&remote.d), row.expected) << row.name << " over the bus";

        int status = -1;
        const std::string sent =
            RunTool(QStringLiteral(SW_SEEKWRIGHT),
                    {"send", "--app", "core", "getd", QString::fromStdString(build)}, &status);
        // Turns the expected answer into the tool's output form: rfind at 0 tests the "errn "
        // prefix, and substr(5) drops "errn " or "text ". For example "errn -1728" becomes
        // "errn:-1728", and "text Draft" becomes '----':utxt("Draft").
        const std::string expectedText = row.expected.rfind("errn ", 0) == 0
                                             ? "errn:" + row.expected.substr(5)
                                             : "'----':utxt(\"" + row.expected.substr(5) + "\")";
        // A substring search lets the tool print other reply parts around the expected one.
        EXPECT_NE(sent.find(expectedText), std::string::npos)
            << row.name << " by seekwright send --app: " << sent;
        // The tool must exit with 2 for an error reply and 0 for a text reply.
        EXPECT_EQ(status, row.expected.rfind("errn ", 0) == 0 ? 2 : 0) << row.name << ": " << sent;
    }
}

}  // namespace
