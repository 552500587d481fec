// The Find method's dictionary to the find event, value by value.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTime>
#include <string>

#include "app/Application.h"
#include "app/EveryCriterionTested.h"
#include "params/Request.h"
#include "params/Terminology.h"
#include "platform/AppleEvents.h"
#include "platform/BusService.h"
#include "platform/dbus/FindRequest.h"
#include "support/Fixtures.h"

namespace {

// Initializes a null descriptor and disposes it at scope end, so a descriptor is released even
// when an ASSERT returns from the test early.
struct Desc {
    AEDesc d;
    Desc() { AEInitializeDesc(&d); }
    ~Desc() { AEDisposeDesc(&d); }
};

// Returns the descriptor's printed form, freeing the text AEPrintDescToText allocated; on failure
// it returns a marker that no expected string equals, so the comparison fails instead of reading a
// null pointer.
std::string Printed(const AEDesc* desc) {
    char* text = nullptr;
    if (AEPrintDescToText(desc, &text) != noErr || text == nullptr) return "<unprintable>";
    std::string result = text;
    std::free(text);
    return result;
}

// The one parameter the dictionary gives, as the event carries it.
bool OneParameter(const QString& key, const QVariant& value, AEKeyword keyword, AEDesc* out,
                  QString* problem) {
    // Builds a whole event from a one-entry dictionary and copies out only the requested
    // parameter; typeWildCard keeps the type the builder chose, so the printed form shows it, and
    // out belongs to the caller's Desc.
    Desc event;
    if (!swbus::BuildFindEvent({{key, value}}, &event.d, problem)) return false;
    return AEGetParamDesc(&event.d, keyword, typeWildCard, out) == noErr;
}

// Keys are found by terminology name, by four-character code, with the ƒ prefix or with other
// letter case; single text becomes a list, text outside Mac OS Roman becomes utxt, and words such
// as "posix path", "posix", "application" or "alias-file" become their codes while a
// four-character code passes through as it is.
TEST(FindRequest, ValuesBecomeTheDescriptorsIntakeReads) {
    EveryCriterionTested everyCriterion;
    struct Row {
        const char* name;
        QString key;
        QVariant value;
        AEKeyword keyword;
        const char* printed;
    };
    const Row rows[] = {
        {"roman text list", "name contains", QStringList{"caf\u00e9", "r\u00e9sum\u00e9"},
         FourCC("nm01"), "[\"caf\u00e9\", \"r\u00e9sum\u00e9\"]"},
        {"single text as list", "name is", QString("a"), FourCC("nm11"), "[\"a\"]"},
        {"non-roman text", "name contains", QStringList{"\u0416uk"}, FourCC("nm01"),
         "[utxt(\"\u0416uk\")]"},
        {"by keyword", "nm04", QStringList{"x"}, FourCC("nm04"), "[\"x\"]"},
        {"keyword with f-hook", "\u0192sub", true, keyWantSubfolders, "bool(1)"},
        {"name ignores case", "Subfolders", false, keyWantSubfolders, "bool(0)"},
        {"result word", "result type", QString("posix path"), keyResultType, "pat2"},
        {"result code", "result type", QString("name"), keyResultType, "name"},
        {"kind word", "kind is", QString("application"), FourCC("Kind"), "APPL"},
        {"kind code", "kind is", QString("wxyz"), FourCC("Kind"), "wxyz"},
        {"integer", "maximum matches", 25, keyMaxMatches, "25"},
        {"unsigned 64", "size is", qulonglong(7), FourCC("\304sz3"), "7"},
        {"version text", "version is", QString("1.0"), FourCC("\304vs1"), "\"1.0\""},
        {"colon path", "in folders", QStringList{"Root:tmp:"}, keySearchFolders, "[\"Root:tmp:\"]"},
        {"result short word", "result type", QString("posix"), keyResultType, "pat2"},
        {"kind with dashes", "kind is", QString("alias-file"), FourCC("Kind"), "alis"},
        {"label number", "label is", 3, FourCC("\304lb1"), "3"},
        {"label name", "label is", QString("Red"), FourCC("\304lb1"), "\"Red\""},
        {"number as text", "maximum matches", QString("25"), keyMaxMatches, "25"},
        {"code list", "creator is", QStringList{"ttxt", "R*ch"}, FourCC("\304cr1"),
         "[\"ttxt\", \"R*ch\"]"},
    };
    // Each row builds its own event, so one key's conversion cannot affect another's.
    for (const Row& row : rows) {
        Desc desc;
        QString problem;
        ASSERT_TRUE(OneParameter(row.key, row.value, row.keyword, &desc.d, &problem))
            << row.name << ": " << problem.toStdString();
        EXPECT_EQ(Printed(&desc.d), row.printed) << row.name;
    }
}

TEST(FindRequest, DatesAreIsoTextOrUnixSecondsAndCarryLocalSecondsSince1904) {
    EveryCriterionTested everyCriterion;
    const QDateTime local(QDate(2024, 5, 1), QTime(13, 45, 0));
    // Seconds since 1904-01-01 on the local wall clock with no zone offset: 43951 days to
    // 2024-05-01 give 3797366400, plus 13:45 as 49500, is 3797415900.
    const LongDateTime expected =
        QDate(1904, 1, 1).daysTo(local.date()) * 86400 + 13 * 3600 + 45 * 60;
    // The UTC moment feeds the offset and Unix rows, which must still yield the local seconds
    // above, so the builder converts them back to local time; 2024 Unix seconds are about 1.7e9,
    // below 2^31, which lets the 32-bit row hold them.
    const QDateTime utc = local.toUTC();
    struct Row {
        const char* name;
        QVariant value;
    };
    const Row rows[] = {
        {"local", QString("2024-05-01T13:45:00")},
        {"with offset", utc.toString(Qt::ISODate)},  // "…Z": the same moment
        // An integer is Unix seconds (UTC), what every Linux client has at hand.
        {"unix seconds", QVariant::fromValue(static_cast<qlonglong>(utc.toSecsSinceEpoch()))},
        {"unix seconds, 32-bit", QVariant::fromValue(static_cast<int>(utc.toSecsSinceEpoch()))},
    };
    for (const Row& row : rows) {
        Desc desc;
        QString problem;
        ASSERT_TRUE(
            OneParameter("date modified is", row.value, FourCC("\304dm1"), &desc.d, &problem))
            << row.name << ": " << problem.toStdString();
        // The date must be carried as typeLongDateTime, not as text or a plain integer.
        EXPECT_EQ(desc.d.descriptorType, typeLongDateTime) << row.name;
        LongDateTime seconds = 0;
        // Copies exactly eight bytes of the descriptor's data into the 64-bit count.
        ASSERT_EQ(AEGetDescData(&desc.d, &seconds, sizeof seconds), noErr) << row.name;
        EXPECT_EQ(seconds, expected) << row.name;
    }
}

TEST(FindRequest, WrongTypesAndUnknownKeysAreRefusedWithTheirName) {
    struct Row {
        const char* name;
        QString key;
        QVariant value;
        const char* mentions;
    };
    // "too large" is 2^40, beyond the count's range; "two trailing NULs" shows that only one
    // trailing NUL is dropped, so the second still counts as a NUL inside the path.
    const Row rows[] = {
        {"unknown key", "colour", QString("red"), "colour"},
        {"bool as text", "files", QString("true"), "files"},
        {"text as bool", "name contains", true, "name contains"},
        {"number as double", "maximum matches", 2.5, "not a value of D-Bus type 'd'"},
        {"boolean as a dictionary", "subfolders", QVariantMap{{"a", 1}},
         "not a value of D-Bus type 'a{sv}'"},
        {"too large", "maximum matches", qlonglong(1) << 40, "range"},
        {"bad date", "date created is", QString("May the first"), "ISO 8601"},
        {"date as bool", "date created is", true, "date created is"},
        {"unknown result form", "result type", QString("bitmap"), "bitmap"},
        {"long code", "kind is", QString("abcde"), "abcde"},
        {"relative bytes path", "in folders", QByteArray("docs"), "absolute"},
        {"missing folder", "in folders", QString("/no/such/dir"), "/no/such/dir"},
        {"list with a number", "name contains", QVariantList{QString("a"), 3}, "name contains"},
        {"NUL in path", "in folders", QByteArray("/tmp\0x", 6), "NUL"},
        {"two trailing NULs", "in folders", QByteArray("/tmp\0\0", 6), "NUL"},
        {"code of five", "creator is", QStringList{"abcde"}, "four-character codes"},
        {"no such day", "date modified is", QString("2024-02-30"), "is not a date"},
        {"result code not in the table", "result type", QString("xxxx"), "xxxx"},
        {"unknown volume", "in disks", QString("No Such Volume"), "No Such Volume"},
    };
    for (const Row& row : rows) {
        Desc event;
        QString problem;
        EXPECT_FALSE(swbus::BuildFindEvent({{row.key, row.value}}, &event.d, &problem)) << row.name;
        EXPECT_TRUE(problem.contains(QString::fromUtf8(row.mentions)))
            << row.name << ": " << problem.toStdString();
        // A problem must speak in D-Bus terms, as the 'd' and 'a{sv}' rows show, and never name a
        // Qt type or the C++ double.
        EXPECT_FALSE(problem.contains(QStringLiteral("QVariant")) ||
                     problem.contains(QStringLiteral("QString")) ||
                     problem.contains(QStringLiteral("double")))
            << row.name << ": a toolkit type named in " << problem.toStdString();
        // A refused dictionary leaves the event null, with no half-built event for the caller to
        // dispose.
        EXPECT_EQ(event.d.dataHandle, nullptr) << row.name;
    }
}

// GVariant byte strings (gdbus's b'/srv/share') end in one NUL of their
// own: the path is the bytes before it, as the same path given as text.
TEST(FindRequest, ByteStringsLoseTheirTrailingNul) {
    sw::test::TempDir dir;
    const std::string folder = dir.path();
    // size + 1 takes the terminating NUL from c_str, the form gdbus sends for a byte string.
    const QByteArray withNul(folder.c_str(), static_cast<qsizetype>(folder.size() + 1));
    Desc asText, asBytes, inList;
    QString problem;
    ASSERT_TRUE(OneParameter("in folders", QString::fromStdString(folder), keySearchFolders,
                             &asText.d, &problem))
        << problem.toStdString();
    ASSERT_TRUE(OneParameter("in folders", withNul, keySearchFolders, &asBytes.d, &problem))
        << "a byte string: " << problem.toStdString();
    ASSERT_TRUE(
        OneParameter("in folders", QVariantList{withNul}, keySearchFolders, &inList.d, &problem))
        << "a list of byte strings: " << problem.toStdString();
    // Equal printed forms mean a byte string, alone or in a list, reaches the event as the same
    // path text gives.
    EXPECT_EQ(Printed(&asBytes.d), Printed(&asText.d));
    EXPECT_EQ(Printed(&inList.d), Printed(&asText.d));
}

TEST(FindRequest, ReplyElementsBecomeTextOrBytes) {
    Desc reply, list;
    ASSERT_EQ(AECreateAppleEvent(kCoreEventClass, FourCC("ansr"), nullptr, 0, 0, &reply.d), noErr);
    ASSERT_EQ(AECreateList(nullptr, 0, false, &list.d), noErr);
    // The sizeof minus one drops the C string's NUL from the data stored.
    const char roman[] = "/a/caf\x8E";  // Mac OS Roman é
    ASSERT_EQ(AEPutPtr(&list.d, 0, typeChar, roman, sizeof roman - 1), noErr);
    const char16_t escaped[] = u"/a/bad\xDCFF";  // the catalog's form of byte 0xFF
    // The subtraction of 2 drops the char16_t terminator; the lone U+DCFF cannot become UTF-8, so
    // the element comes back as the raw byte 0xFF in a QByteArray, while the Roman element is
    // decoded to UTF-8 text.
    ASSERT_EQ(AEPutPtr(&list.d, 0, typeUnicodeText, escaped, sizeof escaped - 2), noErr);
    ASSERT_EQ(AEPutParamDesc(&reply.d, keyDirectObject, &list.d), noErr);
    QVariantList matches;
    OSErr err = noErr;
    QString problem;
    ASSERT_TRUE(swbus::MatchesFromReply(&reply.d, &matches, &err, &problem));
    ASSERT_EQ(matches.size(), 2);
    EXPECT_EQ(matches[0], QVariant(QString::fromUtf8("/a/caf\xC3\xA9")));
    EXPECT_EQ(matches[1], QVariant(QByteArray("/a/bad\xFF")));

    // Adding an error number makes MatchesFromReply fail and pass the code back through err, even
    // though the match list is still present.
    const SInt32 failure = errAEEventNotHandled;
    ASSERT_EQ(AEPutParamPtr(&reply.d, keyErrorNumber, typeSInt32, &failure, sizeof failure), noErr);
    EXPECT_FALSE(swbus::MatchesFromReply(&reply.d, &matches, &err, &problem));
    EXPECT_EQ(err, errAEEventNotHandled);
}

// The outcome beside the matches, keyed by the reply's terminology names:
// numbers and flags as they are, paths as text or (not UTF-8) bytes.
TEST(FindRequest, ReplyOutcomeByTerminologyNames) {
    ConnectFindRequests();  // the application gives the bus its reply fields
    Desc reply, paths, errors;
    ASSERT_EQ(AECreateAppleEvent(kCoreEventClass, FourCC("ansr"), nullptr, 0, 0, &reply.d), noErr);
    const SInt32 matched = 3, unreadable = 105;
    const Boolean aborted = 1;
    ASSERT_EQ(AEPutParamPtr(&reply.d, keyItemsMatched, typeSInt32, &matched, 4), noErr);
    ASSERT_EQ(AEPutParamPtr(&reply.d, keySearchAborted, typeBoolean, &aborted, 1), noErr);
    ASSERT_EQ(AEPutParamPtr(&reply.d, keyUnreadableCount, typeSInt32, &unreadable, 4), noErr);
    ASSERT_EQ(AECreateList(nullptr, 0, false, &paths.d), noErr);
    ASSERT_EQ(AECreateList(nullptr, 0, false, &errors.d), noErr);
    const char locked[] = "/srv/locked";
    ASSERT_EQ(AEPutPtr(&paths.d, 0, typeChar, locked, sizeof locked - 1), noErr);
    const char16_t escaped[] = u"/srv/bad\xDCFF";
    ASSERT_EQ(AEPutPtr(&paths.d, 0, typeUnicodeText, escaped, sizeof escaped - 2), noErr);
    for (SInt32 code : {SInt32{afpAccessDenied}, SInt32{ioErr}})
        ASSERT_EQ(AEPutPtr(&errors.d, 0, typeSInt32, &code, 4), noErr);
    ASSERT_EQ(AEPutParamDesc(&reply.d, keyUnreadableFolders, &paths.d), noErr);
    ASSERT_EQ(AEPutParamDesc(&reply.d, keyUnreadableErrors, &errors.d), noErr);

    const QVariantMap outcome = swbus::OutcomeFromReply(&reply.d);
    // One entry per reply term is expected, so this reply sets every field the terminology names.
    EXPECT_EQ(outcome.size(), static_cast<qsizetype>(FindReplyTerms().size()));
    EXPECT_EQ(outcome.value(QStringLiteral("items matched")), QVariant(3));
    EXPECT_EQ(outcome.value(QStringLiteral("aborted")), QVariant(true));
    EXPECT_EQ(outcome.value(QStringLiteral("unreadable folder count")), QVariant(105));
    EXPECT_EQ(outcome.value(QStringLiteral("unreadable folders")),
              QVariant(QVariantList{QStringLiteral("/srv/locked"), QByteArray("/srv/bad\xFF")}));
    // afpAccessDenied and ioErr reach the map as the plain integers -5000 and -36.
    EXPECT_EQ(outcome.value(QStringLiteral("unreadable folder errors")),
              QVariant(QVariantList{-5000, -36}));

    // A reply with none of the fields yields an empty map rather than zeros or false flags.
    Desc bare;
    ASSERT_EQ(AECreateAppleEvent(kCoreEventClass, FourCC("ansr"), nullptr, 0, 0, &bare.d), noErr);
    EXPECT_TRUE(swbus::OutcomeFromReply(&bare.d).isEmpty()) << "what a reply lacks is left out";
}

}  // namespace
