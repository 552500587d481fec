// The Finder attribute criteria give the same matches on every route: in
// process, the flattened event over the bus, the Find method (also from
// gdbus), `seekwright find` and `seekwright send`.

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusVariant>
#include <QStringList>
#include <set>
#include <string>

#include "app/bus/BusTestSupport.h"
#include "platform/BusClient.h"
#include "platform/CoreFoundation.h"
#include "platform/Files.h"
#include "platform/dbus/FindRequest.h"
#include "support/Fixtures.h"
#include "text/AlertDisplays.h"

using namespace bustest;

namespace {

// Builds a 32-byte Finder information block: the type goes in bytes 0 to 3, the creator in 4 to 7,
// and the flags big-endian in 8 and 9, with the rest zero. For example 6 << 1 is 12, which gives
// byte 8 as 0x00 and byte 9 as 0x0C. The count of 4 in replace copies exactly four characters even
// when they are NULs.
std::string FinderInfo(const char* type, const char* creator, unsigned flags) {
    std::string info(32, '\0');
    info.replace(0, 4, type, 4);
    info.replace(4, 4, creator, 4);
    info[8] = static_cast<char>(flags >> 8);
    info[9] = static_cast<char>(flags & 0xFF);
    return info;
}

// An AppleDouble sidecar holding only Finder information.
std::string Sidecar(const std::string& info) {
    // Fixed header bytes come before the 32 bytes of info. The test writes the result as ._notes
    // beside notes, so notes gets its type and creator from this sidecar rather than from an
    // attribute.
    std::string ad("\x00\x05\x16\x07\x00\x02\x00\x00", 8);
    ad.append(16, '\0');
    ad += std::string("\x00\x01\x00\x00\x00\x09\x00\x00\x00\x26\x00\x00\x00\x20", 14);
    return ad + info;
}

// A match arrives either as a plain string or, over D-Bus, wrapped in a QDBusVariant. The value is
// unwrapped, then the folder and its separator are cut off: "/tmp/d/Secret/inside" with folder
// "/tmp/d" becomes "Secret/inside".
std::set<std::string> Names(const QVariantList& matches, const std::string& folder) {
    std::set<std::string> names;
    for (QVariant v : matches) {
        if (v.metaType() == QMetaType::fromType<QDBusVariant>())
            v = v.value<QDBusVariant>().variant();
        names.insert(v.toString().toStdString().substr(folder.size() + 1));
    }
    return names;
}

// Splits the output on newlines. Lines no longer than the folder, such as blank ones, are skipped.
// When the last line has no newline, find returns npos, substr runs to the end of the output, and
// the loop stops.
std::set<std::string> Lines(const std::string& out, const std::string& folder) {
    std::set<std::string> names;
    std::size_t at = 0;
    while (at < out.size()) {
        const std::size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        if (line.size() > folder.size()) names.insert(line.substr(folder.size() + 1));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return names;
}

// Four files carry the attributes: report through an extended attribute, notes through its
// sidecar, Tool through an extended attribute with type APPL, and plain with none. Each row states
// one criterion in the form each route takes, and every route must select the same names.
TEST(AppBusFinder, EveryRouteSelectsByTypeCreatorKindAndLabel) {
    sw::test::TempDir dir;
    if (!sw::test::SupportsUserXattrs(dir.path())) GTEST_SKIP() << "no user extended attributes";
    const std::string root = dir.path();
    sw::test::WriteFile(dir / "report", "r");
    ASSERT_TRUE(sw::test::SetXattr(dir / "report", "user.com.apple.FinderInfo",
                                   FinderInfo("TEXT", "ttxt", 6 << 1)));
    sw::test::WriteFile(dir / "notes", "n");
    sw::test::WriteFile(dir / "._notes", Sidecar(FinderInfo("TEXT", "R*ch", 0)));
    sw::test::WriteFile(dir / "Tool", "t");
    ASSERT_TRUE(sw::test::SetXattr(dir / "Tool", "user.com.apple.FinderInfo",
                                   FinderInfo("APPL", "MSWD", 0)));
    sw::test::WriteFile(dir / "plain", "p");

    struct Row {
        const char* name;
        const char* key;
        QVariant value;
        const char* gdbus;                // the value as gdbus writes it
        std::vector<std::string> option;  // seekwright find
        const char* build;                // seekwright send
        std::set<std::string> expected;
    } rows[] = {
        {"file type",
         "file type is",
         QStringList{"text"},
         "<['text']>",
         {"--file-type-is", "text"},
         "'\xC6\x92tp1':[\"text\"]",
         {"report", "notes"}},
        {"creator is not",
         "creator is not",
         QStringList{"ttxt", "MSWD"},
         "<['ttxt', 'MSWD']>",
         {"--creator-is-not", "ttxt", "--creator-is-not", "MSWD"},
         "'\xC6\x92"
         "cr2':[\"ttxt\", \"MSWD\"]",
         {"notes", "plain"}},
        {"label by name",
         "label is",
         QString("red"),
         "<'red'>",
         {"--label-is", "red"},
         "'\xC6\x92lb1':\"red\"",
         {"report"}},
        {"label by number",
         "label is",
         2,
         "<2>",
         {"--label-is", "2"},
         "'\xC6\x92lb1':2",
         {"report"}},
        {"kind",
         "kind is",
         QString("application"),
         "<'application'>",
         {"--kind-is", "application"},
         "Kind:APPL",
         {"Tool"}},
        {"kind is not",
         "kind is not",
         QString("document"),
         "<'document'>",
         {"--kind-is-not", "document"},
         "'!Kin':docu",
         {"Tool"}},
    };

    // One application process serves all rows.
    AppProcess app;
    ASSERT_TRUE(app.WaitUntilReady()) << app.Errors();
    const std::string colon = ColonPath(root);
    for (const Row& row : rows) {
        QVariantMap parameters;
        // The posix path result type makes matches absolute paths, which Names then strips back to
        // bare names.
        parameters.insert(QStringLiteral("in folders"), QStringList{QString::fromStdString(root)});
        parameters.insert(QStringLiteral("result type"), QStringLiteral("posix path"));
        parameters.insert(QString::fromUtf8(row.key), row.value);

        // In process and as a flattened event over the bus.
        Desc event, local, remote;
        QString problem;
        // The same parameter map becomes the event, and problem carries the reason if the map is
        // refused.
        ASSERT_TRUE(swbus::BuildFindEvent(parameters, &event.d, &problem))
            << row.name << ": " << problem.toStdString();
        {
            // The recorder's scope covers only the in-process handling, which must raise no alert.
            ScopedAlertRecorder alerts;
            ASSERT_EQ(AEProcessAppleEvent(&event.d, &local.d), noErr) << row.name;
            EXPECT_TRUE(alerts.alerts().empty()) << row.name;
        }
        ASSERT_EQ(SendAppleEventToApp(&event.d, &remote.d, true), noErr) << row.name;
        for (Desc* reply : {&local, &remote}) {
            QVariantList matches;
            OSErr err = noErr;
            // Both replies are decoded by the same function, so the in-process and flattened
            // results are compared on equal terms.
            ASSERT_TRUE(swbus::MatchesFromReply(&reply->d, &matches, &err, &problem)) << row.name;
            EXPECT_EQ(Names(matches, root), row.expected)
                << row.name << (reply == &local ? " in process" : " flattened");
        }

        // The Find method.
        const QDBusMessage found = Call(kInterface, QStringLiteral("Find"), {parameters});
        // Find answers with the match list as its first argument.
        ASSERT_EQ(found.type(), QDBusMessage::ReplyMessage)
            << row.name << ": " << found.errorMessage().toStdString();
        EXPECT_EQ(Names(qdbus_cast<QVariantList>(found.arguments().at(0)), root), row.expected)
            << row.name << " through Find";

        // gdbus.
        int status = -1;
        // The dictionary is written in GVariant text syntax. The row's gdbus value is inserted as
        // it stands, in place of %3.
        const QString dictionary =
            QStringLiteral("{'in folders': <['%1']>, 'result type': <'posix path'>, '%2': %3}")
                .arg(QString::fromStdString(root), QString::fromUtf8(row.key),
                     QString::fromUtf8(row.gdbus));
        const std::string out = RunTool(QStringLiteral("gdbus"),
                                        {"call", "--session", "--dest", kName, "--object-path",
                                         kPath, "--method", kInterface + ".Find", dictionary},
                                        &status);
        ASSERT_EQ(status, 0) << row.name << ": " << out;
        std::set<std::string> viaGdbus;
        // The gdbus output is checked by searching for each of the four names as a quoted full
        // path.
        for (const char* name : {"report", "notes", "Tool", "plain"}) {
            if (out.find("'" + root + "/" + std::string(name) + "'") != std::string::npos)
                viaGdbus.insert(name);
        }
        EXPECT_EQ(viaGdbus, row.expected) << row.name << " through gdbus: " << out;

        // The command line.
        QStringList args{"find"};
        for (const std::string& word : row.option) args << QString::fromStdString(word);
        // The options go first and the folder is the last argument.
        args << QString::fromStdString(root);
        const std::string cli = RunTool(QStringLiteral(SW_SEEKWRIGHT), args, &status);
        EXPECT_EQ(status, 0) << row.name << ": " << cli;
        EXPECT_EQ(Lines(cli, root), row.expected) << row.name << " by seekwright find: " << cli;

        // seekwright send, with the folder as its colon path.
        const std::string build =
            std::string("'\xC6\x92old':[\"") + colon + "\"], Rslt:pat2, " + row.build;
        // The event text lists the folder by its colon path, asks for pat2 results, and then adds
        // the row's criterion.
        const std::string sent =
            RunTool(QStringLiteral(SW_SEEKWRIGHT),
                    {"send", "SkWr", "find", QString::fromStdString(build)}, &status);
        EXPECT_EQ(status, 0) << row.name << ": " << sent;
        std::set<std::string> viaSend;
        for (const char* name : {"report", "notes", "Tool", "plain"}) {
            // The closing quote after the name makes each search match the whole name.
            if (sent.find(root + "/" + std::string(name) + "\"") != std::string::npos)
                viaSend.insert(name);
        }
        EXPECT_EQ(viaSend, row.expected)
            << row.name << " by seekwright send " << build << ": " << sent;
    }
}

// The walk's extensions reach scripts: the Find method takes "hidden" and
// "prune invisible" by name and by keyword, and leaves them off by default.
TEST(AppBusFinder, FindLeavesOutDropletsAndPrunesInvisibleFolders) {
    // The dot entries and Temporary Items are hidden only by their names, while Secret is made
    // invisible through its Finder flags. Each has a file inside so that pruning can be told apart
    // from hiding.
    sw::test::TempDir dir;
    if (!sw::test::SupportsUserXattrs(dir.path())) GTEST_SKIP() << "no user extended attributes";
    const std::string root = dir.path();
    sw::test::WriteFile(dir / "kept", "k");
    sw::test::WriteFile(dir / ".DS_Store", "d");
    sw::test::MakeDir(dir / ".Trashes");
    sw::test::WriteFile(dir / ".Trashes/old", "o");
    sw::test::MakeDir(dir / "Temporary Items");
    sw::test::WriteFile(dir / "Temporary Items/t", "t");
    sw::test::MakeDir(dir / "Secret");
    sw::test::WriteFile(dir / "Secret/inside", "i");
    // Type and creator are four NUL bytes each, so only the invisible flag is set.
    ASSERT_TRUE(sw::test::SetXattr(dir / "Secret", "user.com.apple.FinderInfo",
                                   FinderInfo("\0\0\0\0", "\0\0\0\0", kIsInvisible)));
    using S = std::set<std::string>;
    // Folders and their contents both appear because every row turns on subfolders and folders.
    const S everything = {"kept",         ".DS_Store",       ".Trashes",
                          ".Trashes/old", "Temporary Items", "Temporary Items/t",
                          "Secret",       "Secret/inside"};
    struct Row {
        const char* name;
        QVariantMap extra;
        S expected;
    } rows[] = {
        {"defaults", {}, everything},
        {"hidden false", {{"hidden", false}}, S{"kept", "Secret", "Secret/inside"}},
        {"by keyword",
         {{QString::fromUtf8("\xC6\x92hid"), false}},
         S{"kept", "Secret", "Secret/inside"}},
        {"prune invisible",
         {{"prune invisible", true}},
         S{"kept", ".DS_Store", ".Trashes", ".Trashes/old", "Temporary Items", "Temporary Items/t",
           "Secret"}},
        {"both", {{"Hidden", false}, {"prune invisible", true}}, S{"kept", "Secret"}},
    };
    AppProcess app;
    ASSERT_TRUE(app.WaitUntilReady()) << app.Errors();
    for (const Row& row : rows) {
        // The row's extra keys go in first, and the base keys are added after them.
        QVariantMap parameters = row.extra;
        parameters.insert(QStringLiteral("in folders"), QStringList{QString::fromStdString(root)});
        parameters.insert(QStringLiteral("result type"), QStringLiteral("posix path"));
        parameters.insert(QStringLiteral("subfolders"), true);
        parameters.insert(QStringLiteral("folders"), true);
        const QDBusMessage found = Call(kInterface, QStringLiteral("Find"), {parameters});
        ASSERT_EQ(found.type(), QDBusMessage::ReplyMessage)
            << row.name << ": " << found.errorMessage().toStdString();
        EXPECT_EQ(Names(qdbus_cast<QVariantList>(found.arguments().at(0)), root), row.expected)
            << row.name;
    }
    // A value that is no truth value is refused, naming the parameter.
    QVariantMap wrong{{"in folders", QStringList{QString::fromStdString(root)}},
                      {"hidden", QStringLiteral("no")}};
    // The string "no" is not a truth value, so Find must fail, and its message must quote
    // 'hidden'.
    const QDBusMessage refused = Call(kInterface, QStringLiteral("Find"), {wrong});
    ASSERT_EQ(refused.type(), QDBusMessage::ErrorMessage);
    EXPECT_NE(refused.errorMessage().toStdString().find("'hidden'"), std::string::npos)
        << refused.errorMessage().toStdString();
}

}  // namespace
