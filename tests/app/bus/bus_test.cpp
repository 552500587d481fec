// The application over a private session bus (the suite runs inside
// dbus-run-session): each test starts `seekwright app --headless` as its own
// process and talks to it as scripts do.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/Application.h"
#include "app/bus/BusTestSupport.h"
#include "command/SeekwrightHandler.h"
#include "params/Terminology.h"
#include "platform/AppleEvents.h"
#include "platform/BusClient.h"
#include "platform/BusService.h"
#include "platform/Files.h"
#include "platform/dbus/FindRequest.h"
#include "platform/dbus/SealedFile.h"
#include "platform/dbus/SearchStop.h"
#include "support/Fixtures.h"
#include "text/AlertDisplays.h"

using namespace bustest;

namespace {

// QCoreApplication keeps the argc and argv it is given for as long as it lives, so both are kept
// at namespace scope and outlast BusEnvironment::SetUp instead of being its locals.
char programName[] = "test_app_bus";
char* programArgs[] = {programName, nullptr};
// An int variable and not a literal, because QCoreApplication takes argc by reference.
int programArgc = 1;

// Set up once, before the first test of the binary. Qt D-Bus and QProcess need a QCoreApplication,
// and the in-process comparisons need the event handler and find builder in place.
class BusEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // Never deleted here, so the application object lasts for the whole run and every test
        // shares it.
        new QCoreApplication(programArgc, programArgs);
        InitAlertParams();
        // Events that the tests build and compare are processed in this process too, so this has
        // to succeed before any test can mean anything.
        ASSERT_EQ(InstallFileCoercions(), noErr);
        // The in-process side of the comparisons.
        AEInstallEventHandler(kSeekwrightEventClass, kFindEventID, SeekwrightHandler, 0, false);
        // Installs the application's own find-event builder. EveryCriterionTested's destructor
        // installs the same builder again when it ends.
        ConnectFindRequests();
    }
};
// Runs during static initialisation. Google Test takes ownership of the environment and calls its
// SetUp before any test.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new BusEnvironment);

// A small real tree with names in and beyond Mac OS Roman and one that is not UTF-8.
class Tree {
  public:
    // Seven files in all, one of them in sub. Several tests count on exactly seven matches, so
    // adding or removing a file here changes those counts.
    Tree() {
        sw::test::MakeDir(dir_ / "sub");
        sw::test::WriteFile(dir_ / "alpha.txt", "a");
        sw::test::WriteFile(dir_ / "report.doc", "r");
        sw::test::WriteFile(dir_ / "sub/beta.txt", "b");
        sw::test::WriteFile(dir_ / "caf\xC3\xA9.txt", "c");   // café: Mac OS Roman has é
        sw::test::WriteFile(dir_ / "\xCE\xA9mega.txt", "o");  // Ωmega: Ω is in Mac OS Roman
        sw::test::WriteFile(dir_ / "\xD0\x96uk.txt", "z");    // Жuk: Cyrillic is not
        sw::test::WriteFile(dir_ / "bad\xFF.txt", "x");       // not UTF-8
    }
    // Valid only while this Tree lives, because the path belongs to its TempDir member.
    const std::string& path() const { return dir_.path(); }

  private:
    sw::test::TempDir dir_;
};

// The a{sv} dictionary that the Find methods take and that swbus::BuildFindEvent turns into an
// event. Keys are terminology names, and the one folder is given as a one-element list. With
// "posix path", matches come back as path strings, or as raw bytes when a name is not UTF-8.
QVariantMap FindParameters(const std::string& folder) {
    QVariantMap parameters;
    parameters.insert(QStringLiteral("in folders"), QStringList{QString::fromStdString(folder)});
    parameters.insert(QStringLiteral("subfolders"), true);
    parameters.insert(QStringLiteral("result type"), QStringLiteral("posix path"));
    return parameters;
}

std::string Printed(const AEDesc* desc);
// Builds the event from the same parameters, runs it through the handler installed in
// BusEnvironment, and converts the reply into the QVariant forms the bus gives. That lets a test
// compare the two lists with ==. It uses EXPECT rather than ASSERT because ASSERT only works in
// functions that return void. Every alert raised counts as a test failure.
QVariantList InProcessMatches(const QVariantMap& parameters) {
    Desc event, reply;
    QString problem;
    EXPECT_TRUE(swbus::BuildFindEvent(parameters, &event.d, &problem)) << problem.toStdString();
    // Catches the alerts the handler raises while it lives, so they are reported as failures
    // instead of being shown.
    ScopedAlertRecorder alerts;
    EXPECT_EQ(AEProcessAppleEvent(&event.d, &reply.d), noErr);
    for (const RecordedAlert& alert : alerts.alerts()) {
        ADD_FAILURE() << "alert: " << alert.text << " " << alert.explanation;
    }
    QVariantList matches;
    OSErr err = noErr;
    // Only the boolean result is checked here. err is filled in, but it is not looked at.
    EXPECT_TRUE(swbus::MatchesFromReply(&reply.d, &matches, &err, &problem))
        << problem.toStdString();
    return matches;
}

// Descriptors have no equality, so tests compare their printed text instead. The text is allocated
// by AEPrintDescToText and released with std::free. A failure yields a fixed placeholder, so a
// mismatch still prints something readable.
std::string Printed(const AEDesc* desc) {
    char* text = nullptr;
    if (AEPrintDescToText(desc, &text) != noErr || text == nullptr) return "<unprintable>";
    std::string result = text;
    std::free(text);
    return result;
}

// An event of class 'aevt' addressed to the application by its signature.
void MakeAppEvent(AEEventID id, AppleEvent* out) {
    // The application's event class is also used as its signature in the target address.
    const OSType signature = kSeekwrightEventClass;
    Desc target;
    // An ASSERT here only returns from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop the test too.
    ASSERT_EQ(AECreateDesc(typeApplSignature, &signature, sizeof signature, &target.d), noErr);
    ASSERT_EQ(AECreateAppleEvent(kCoreEventClass, id, &target.d, kAutoGenerateReturnID,
                                 kAnyTransactionID, out),
              noErr);
}

// Needs the name to be free. Each earlier AppProcess waits, in its destructor, until the name is
// released. With no owner, a send fails with procNotFound whether or not a reply is waited for.
TEST(AppBus, NothingRunningGivesProcNotFound) {
    ASSERT_FALSE(NameOwned());
    Desc event, reply;
    QString problem;
    ASSERT_TRUE(swbus::BuildFindEvent({}, &event.d, &problem));
    EXPECT_EQ(SendAppleEventToApp(&event.d, &reply.d, true), procNotFound);
    // When the send fails, the client leaves a non-empty reason for it.
    EXPECT_NE(std::string(BusClientLastError()), "");
    EXPECT_EQ(SendAppleEventToApp(&event.d, nullptr, false), procNotFound);
}

TEST(AppBus, FindOverTheBusMatchesInProcess) {
    Tree tree;
    const QVariantMap parameters = FindParameters(tree.path());
    const QVariantList expected = InProcessMatches(parameters);
    // Fails early if the fixture itself changed, before the bus comparisons can give misleading
    // mismatches.
    ASSERT_EQ(expected.size(), 7) << "fixture tree: six files and one in sub";

    AppProcess app;
    ASSERT_TRUE(app.WaitUntilReady()) << app.Errors();

    // The flattened event and its reply, as `seekwright find --app` sends it.
    Desc event, inProcess, overBus;
    QString problem;
    // The very same event object goes both ways, so any difference comes from the transport and
    // not from how the event was built.
    ASSERT_TRUE(swbus::BuildFindEvent(parameters, &event.d, &problem));
    {
        // Scoped, so that alerts from the in-process run are recorded only until the bus send
        // begins.
        ScopedAlertRecorder alerts;
        ASSERT_EQ(AEProcessAppleEvent(&event.d, &inProcess.d), noErr);
    }
    // true waits for the reply. overBus then holds the application's answer, decoded in this
    // process.
    ASSERT_EQ(SendAppleEventToApp(&event.d, &overBus.d, true), noErr) << BusClientLastError();
    Desc localList, remoteList;
    ASSERT_EQ(AEGetParamDesc(&inProcess.d, keyDirectObject, typeAEList, &localList.d), noErr);
    ASSERT_EQ(AEGetParamDesc(&overBus.d, keyDirectObject, typeAEList, &remoteList.d), noErr);
    // Compares the printed direct-object lists, because descriptors have no equality of their own.
    EXPECT_EQ(Printed(&remoteList.d), Printed(&localList.d));

    // The Find method.
    const QDBusMessage found = Call(kInterface, QStringLiteral("Find"), {parameters});
    ASSERT_EQ(found.type(), QDBusMessage::ReplyMessage) << found.errorMessage().toStdString();
    // An array of variants, one per match, followed by the outcome dictionary.
    ASSERT_EQ(found.signature(), QStringLiteral("ava{sv}"));
    QVariantList matches;
    // Each element may come wrapped in a QDBusVariant. A byte array arrives as a QDBusArgument
    // holding ay, which is turned into a QByteArray. For example, bad\xFF.txt ends as a QByteArray
    // and Жuk.txt as a QString, the same forms that InProcessMatches returns.
    for (QVariant v : qdbus_cast<QVariantList>(found.arguments().at(0))) {
        if (v.metaType() == QMetaType::fromType<QDBusVariant>())
            v = v.value<QDBusVariant>().variant();
        if (v.metaType() == QMetaType::fromType<QDBusArgument>()) {
            v = QVariant(qdbus_cast<QByteArray>(v.value<QDBusArgument>()));
        }
        matches << v;
    }
    // QVariantList equality compares element by element, so the bus has to keep the in-process
    // order as well as the content.
    EXPECT_EQ(matches, expected);
    const QByteArray badName = QByteArray::fromStdString(tree.path() + "/bad\xFF.txt");
    EXPECT_TRUE(matches.contains(QVariant(badName))) << "a name that is not UTF-8 keeps its bytes";
    EXPECT_TRUE(
        matches.contains(QVariant(QString::fromStdString(tree.path() + "/\xD0\x96uk.txt"))));
    // Beside the matches, the outcome by the reply's terminology names.
    const QVariantMap outcome = qdbus_cast<QVariantMap>(found.arguments().at(1));
    // Agrees with the seven matches that the fixture tree gives.
    EXPECT_EQ(outcome.value(QStringLiteral("items matched")).toInt(), 7);
    EXPECT_EQ(outcome.value(QStringLiteral("aborted")), QVariant(false));
    EXPECT_EQ(outcome.value(QStringLiteral("unreadable folder count")), QVariant(0));
    // The lists are present even when they are empty, as the zero count above shows.
    EXPECT_TRUE(outcome.contains(QStringLiteral("unreadable folders")));
    EXPECT_TRUE(outcome.contains(QStringLiteral("unreadable folder errors")));

    // FindFd: the same matches, NUL-terminated, in a sealed file.
    const QDBusMessage viaFile = Call(kInterface, QStringLiteral("FindFd"), {parameters});
    ASSERT_EQ(viaFile.type(), QDBusMessage::ReplyMessage) << viaFile.errorMessage().toStdString();
    // The match count, a file descriptor and the same outcome dictionary, in that order.
    EXPECT_EQ(viaFile.signature(), QStringLiteral("uha{sv}"));
    EXPECT_EQ(viaFile.arguments().at(0).toUInt(), static_cast<uint>(expected.size()));
    const QVariantMap outcomeFd = qdbus_cast<QVariantMap>(viaFile.arguments().at(2));
    EXPECT_EQ(outcomeFd.value(QStringLiteral("items matched")).toInt(), 7);
    EXPECT_EQ(outcomeFd.value(QStringLiteral("unreadable folder count")), QVariant(0));
    QByteArray bytes;
    // Reads at most 1 << 20 = 1,048,576 bytes, which is plenty for seven paths.
    ASSERT_TRUE(swbus::ReadWholeFile(
        viaFile.arguments().at(1).value<QDBusUnixFileDescriptor>().fileDescriptor(), 1 << 20,
        &bytes));
    QByteArray expectedBytes;
    // Each match's bytes are followed by one NUL, so seven matches give seven terminators. Bytes
    // are used so that the name that is not UTF-8 compares exactly.
    for (const QVariant& match : expected) expectedBytes += swbus::MatchBytes(match) + '\0';
    EXPECT_EQ(bytes, expectedBytes);
}

TEST(AppBus, GdbusCallOnFindReturnsTheMatches) {
    Tree tree;
    const QVariantList expected = InProcessMatches(FindParameters(tree.path()));
    AppProcess app;
    ASSERT_TRUE(app.WaitUntilReady()) << app.Errors();
    // GVariant text syntax, the form gdbus parses. Each value is boxed in <...> to match the a{sv}
    // signature.
    const QString dictionary =
        QStringLiteral(
            "{'in folders': <['%1']>, 'subfolders': <true>, 'result type': <'posix path'>}")
            .arg(QString::fromStdString(tree.path()));
    // Starts at -1 so that a status RunTool never set cannot pass for 0.
    int status = -1;
    const std::string out =
        RunTool(QStringLiteral("gdbus"),
                {"call", "--session", "--dest", kName, "--object-path", kPath, "--method",
                 kInterface + ".Find", "--timeout", "600", dictionary},
                &status);
    ASSERT_EQ(status, 0) << out;
    // ([<match>, ...], {outcome}): no match of the fixture holds "], {".
    const std::size_t outcomeAt = out.find("], {");
    ASSERT_NE(outcomeAt, std::string::npos) << out;
    int entries = 0;
    // Each match is printed as one boxed variant, so each '<' before outcomeAt counts one entry.
    // Seven matches give seven.
    for (std::size_t at = out.find("<"); at < outcomeAt; at = out.find("<", at + 1)) ++entries;
    EXPECT_EQ(entries, expected.size()) << out;
    EXPECT_NE(out.find("'unreadable folder count': <0>", outcomeAt), std::string::npos) << out;
    for (const QVariant& match : expected) {
        // Only string matches are looked up as quoted text. The byte-array match is printed in
        // another form.
        if (match.metaType() != QMetaType::fromType<QString>()) continue;
        EXPECT_NE(out.find("'" + match.toString().toStdString() + "'"), std::string::npos)
            << match.toString().toStdString() << " missing from " << out;
    }
    // The same through the keyword and the code of the result form.
    const QString byKeyword =
        QStringLiteral("{'\u0192old': <['%1']>, '\u0192sub': <true>, 'Rslt': <'pat2'>}")
            .arg(QString::fromStdString(tree.path()));
    const std::string again = RunTool(QStringLiteral("gdbus"),
                                      {"call", "--session", "--dest", kName, "--object-path", kPath,
                                       "--method", kInterface + ".Find", byKeyword},
                                      &status);
    // Also covers the outcome part, so both spellings must lead to identical results.
    EXPECT_EQ(again, out);
}

// docs/examples/seekwright-find.py: Python's standard library and gdbus only.
TEST(AppBus, PythonExampleFindsTheSameMatches) {
    Tree tree;
    const QVariantList expected = InProcessMatches(FindParameters(tree.path()));
    AppProcess app;
    ASSERT_TRUE(app.WaitUntilReady()) << app.Errors();
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral(SW_SOURCE_DIR "/docs/examples/seekwright-find.py"),
                  QString::fromStdString(tree.path())});
    // A missing interpreter skips the test instead of failing it.
    if (!python.waitForStarted(10000)) GTEST_SKIP() << "python3 is not installed";
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    QByteArray expectedOutput;
    // The script prints the raw bytes of each match followed by a newline, in the same order as
    // in-process.
    for (const QVariant& match : expected) expectedOutput += swbus::MatchBytes(match) + '\n';
    EXPECT_EQ(python.readAllStandardOutput(), expectedOutput);
}

// Quit over the bus is answered first, and only then does the process end, with status 0.
TEST(AppBus, QuitIsAnsweredWithNoErrAndTheApplicationEnds) {
    AppProcess app;
    ASSERT_TRUE(app.WaitUntilReady()) << app.Errors();
    Desc quit, reply;
    ASSERT_NO_FATAL_FAILURE(MakeAppEvent(kAEQuitApplication, &quit.d));
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(SendAppleEventToApp(&quit.d, &reply.d, true), noErr) << BusClientLastError();
    SInt32 number = 0;
    // A successful reply carries no error number, so failing to fetch one is the pass condition.
    // number is printed only to explain a failure.
    EXPECT_NE(AEGetParamPtr(&reply.d, keyErrorNumber, typeSInt32, nullptr, &number, sizeof number,
                            nullptr),
              noErr)
        << "errn " << number;
    ASSERT_TRUE(app.process().waitForFinished(5000)) << "still running after 5 s";
    // Recorded in the test's XML output as a property, not checked against a limit.
    RecordProperty("quit_to_exit_ms", static_cast<int>(clock.elapsed()));
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 0);
    // Checked straight away, unlike NameReleased after a kill, which has to wait for the bus.
    EXPECT_FALSE(NameOwned());
}

TEST(AppBus, TerminationSignalQuitsAndGivesTheNameBack) {
    AppProcess app;
    ASSERT_TRUE(app.WaitUntilReady()) << app.Errors();
    // On Unix, QProcess::terminate sends SIGTERM. A normal exit with status 0 shows that the
    // application handled the signal itself.
    app.process().terminate();  // SIGTERM
    ASSERT_TRUE(app.process().waitForFinished(5000)) << "still running after 5 s";
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 0);
    EXPECT_FALSE(NameOwned());
}

// A termination signal while a search runs: the caller gets an error, not a
// partial list that looks complete, and the application says why it stopped.
// A tree big enough that a search of it is still running when the test acts.
std::string MakeBigTree(const sw::test::TempDir& dir) {
    // 60 folders of 500 empty files each, 30,000 files in all.
    const std::string tree = dir / "big";
    sw::test::MakeDir(tree);
    for (int d = 0; d < 60; ++d) {
        const std::string folder = tree + "/d" + std::to_string(d);
        sw::test::MakeDir(folder);
        for (int f = 0; f < 500; ++f) sw::test::WriteFile(folder + "/f" + std::to_string(f), "");
    }
    return tree;
}

// Waits (bounded) until the application has a folder of the tree open: the
// search is running.
bool WaitUntilSearching(AppProcess& app, const std::string& tree) {
    // Linux only. Each entry under /proc/<pid>/fd is a link to a file the process has open. Polls
    // for up to 30 s. While the process directory cannot be read, ec is set and the loop simply
    // runs again.
    const std::string fdDir = "/proc/" + std::to_string(app.process().processId()) + "/fd";
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(fdDir, ec)) {
            std::error_code linkEc;
            const std::string target = std::filesystem::read_symlink(entry.path(), linkEc).string();
            // The "/d" prefix matches only the numbered subfolders, so the tree's root folder
            // alone does not count as proof that the search is running.
            if (!linkEc && target.starts_with(tree + "/d")) return true;
        }
    }
    return false;
}

TEST(AppBus, TerminationMidSearchReachesTheCallerAsAnError) {
    sw::test::TempDir dir;
    const std::string tree = MakeBigTree(dir);
    AppProcess app;
    ASSERT_TRUE(app.WaitUntilReady()) << app.Errors();
    QDBusMessage call = QDBusMessage::createMethodCall(kName, kPath, kInterface, "Find");
    call.setArguments({FindParameters(tree)});
    // Asynchronous, so that this thread can watch the search start and send the signal while the
    // call is still outstanding. The timeout is 60 s.
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, 60000);
    ASSERT_TRUE(WaitUntilSearching(app, tree)) << "the search never opened a folder of the tree";
    app.process().terminate();  // SIGTERM
    pending.waitForFinished();
    const QDBusMessage answer = pending.reply();
    // A search that was cut short must come back as an error. A reply here would look like a
    // complete list.
    EXPECT_EQ(answer.type(), QDBusMessage::ErrorMessage)
        << "a cut-short search answered as a success";
    ASSERT_TRUE(app.process().waitForFinished(10000)) << "still running after 10 s";
    const std::string errors = app.Errors();
    // The application has to give the termination request as its reason, and not print the text
    // that "you pressed" finds.
    EXPECT_NE(errors.find("asked to quit"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("you pressed"), std::string::npos) << errors;
}

// Control-C on the front end stops the application's search: the partial
// matches are printed and the status is 130, as in-process.
TEST(AppBus, InterruptedFrontEndStopsTheSearchInTheApplication) {
    sw::test::TempDir dir;
    const std::string tree = MakeBigTree(dir);
    AppProcess app;
    ASSERT_TRUE(app.WaitUntilReady()) << app.Errors();
    // The tree given many times over: a search of it once can end before
    // the Control-C reaches the application on a loaded machine.
    constexpr int kRoots = 50;
    // Fifty copies of the root. If every one of them were printed in full, that would be 50 × 60 ×
    // 500 = 1,500,000 lines.
    QStringList arguments{QStringLiteral("find"), QStringLiteral("--app"), QStringLiteral("-r")};
    for (int i = 0; i < kRoots; ++i) arguments << QString::fromStdString(tree);
    QProcess client;
    client.start(QStringLiteral(SW_SEEKWRIGHT), arguments);
    ASSERT_TRUE(client.waitForStarted(10000));
    ASSERT_TRUE(WaitUntilSearching(app, tree)) << "the search never opened a folder of the tree";
    ::kill(static_cast<pid_t>(client.processId()), SIGINT);
    ASSERT_TRUE(client.waitForFinished(30000)) << "the front end did not end after Control-C";
    // A normal exit with status 130 (128 plus SIGINT's number 2) shows that the front end caught
    // the signal and ended by itself.
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit) << "ended by the signal, not by itself";
    EXPECT_EQ(client.exitCode(), 130);
    const QByteArray out = client.readAllStandardOutput();
    const qsizetype lines = out.count('\n');
    EXPECT_LT(lines, kRoots * 60 * 500) << "every root was printed: the search was not stopped";
    // Any partial output printed before the stop is made of paths under the tree.
    EXPECT_TRUE(lines == 0 || out.startsWith(QByteArray::fromStdString(tree)))
        << out.left(200).toStdString();
    // The application is free again and answers the next call.
    EXPECT_EQ(Call(kInterface, QStringLiteral("Find"), {FindParameters(dir / "none")}).type(),
              QDBusMessage::ErrorMessage);
    EXPECT_EQ(app.process().state(), QProcess::Running);
}

// A caller that leaves the bus mid-search stops its search.
TEST(AppBus, CallerThatDisconnectsStopsItsSearch) {
    sw::test::TempDir dir;
    const std::string tree = MakeBigTree(dir);
    AppProcess app;
    ASSERT_TRUE(app.WaitUntilReady()) << app.Errors();
    // A named connection of its own, so it can leave the bus on its own while sessionBus stays
    // open for the rest of the test.
    const QString name = QStringLiteral("leaving-caller");
    {
        // The separate connection has its own unique bus name, so the application sees this caller
        // leave and no other.
        QDBusConnection leaving = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        ASSERT_TRUE(leaving.isConnected());
        QDBusMessage call = QDBusMessage::createMethodCall(kName, kPath, kInterface, "Find");
        call.setArguments({FindParameters(tree)});
        // Sent without waiting for a reply, because this caller will never read one.
        ASSERT_TRUE(leaving.send(call));
        ASSERT_TRUE(WaitUntilSearching(app, tree)) << "the search never opened a folder";
    }
    QDBusConnection::disconnectFromBus(name);
    QDeadlineTimer deadline(20000);
    // Polls standard error in steps of up to 100 ms, for at most 20 s, for the line that says the
    // caller's search stopped.
    while (app.Errors().find("left the bus") == std::string::npos && !deadline.hasExpired())
        app.process().waitForReadyRead(100);
    EXPECT_NE(app.Errors().find("left the bus; its search stops"), std::string::npos)
        << app.Errors();
    // The application is free again and answers the next call.
    sw::test::MakeDir(dir / "small");
    const QDBusMessage next =
        Call(kInterface, QStringLiteral("Find"), {FindParameters(dir / "small")});
    EXPECT_EQ(next.type(), QDBusMessage::ReplyMessage) << next.errorMessage().toStdString();
}

// The (kind, text, explanation) triples of an outcome's "alerts".
std::vector<std::array<QString, 3>> OutcomeAlerts(const QVariantMap& outcome) {
    // Returns an empty list when "alerts" is missing or is not an array of three-string
    // structures. The caller's count check then fails.
    std::vector<std::array<QString, 3>> out;
    // Arrays of structures are not converted automatically, so the value is read by hand through
    // QDBusArgument.
    const QDBusArgument argument = outcome.value(QStringLiteral("alerts")).value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("a(sss)")) return out;
    argument.beginArray();
    while (!argument.atEnd()) {
        std::array<QString, 3> alert;
        argument.beginStructure();
        // Read in order: kind, text, explanation.
        argument >> alert[0] >> alert[1] >> alert[2];
        argument.endStructure();
        out.push_back(alert);
    }
    argument.endArray();
    return out;
}

// Alerts raised while a Find is handled travel back in its outcome; a find
// none of whose locations could be searched is an error that quotes them.
TEST(AppBus, FindAlertsTravelBackWithTheReply) {
    Tree tree;
    const std::string file = tree.path() + "/alpha.txt";
    AppProcess app;
    ASSERT_TRUE(app.WaitUntilReady()) << app.Errors();
    struct Case {
        const char* name;
        QStringList folders;
        bool error;        // NothingSearched expected
        int alerts;        // alerts in the outcome when no error
        const char* said;  // in the error's text or the first alert's
    };
    const QString root = QString::fromStdString(tree.path());
    const QString bad = QString::fromStdString(file);
    // The find is an error only when no root at all could be searched. With one good root and one
    // file, a reply comes back carrying one alert. A good root alone gives a reply whose "alerts"
    // entry is present but empty.
    const Case cases[] = {
        {"a root that is a file", {bad}, true, 0, "alpha.txt"},
        {"an unknown disk", {QStringLiteral("NoSuchDisk:folder:")}, true, 0, "stop: "},
        {"one good root, one file", {root, bad}, false, 1, "alpha.txt"},
        {"a good root", {root}, false, 0, ""},
    };
    for (const Case& c : cases) {
        // Starts from the usual parameters and then replaces only the folder list.
        QVariantMap parameters = FindParameters(tree.path());
        parameters.insert(QStringLiteral("in folders"), c.folders);
        const QDBusMessage answer = Call(kInterface, QStringLiteral("Find"), {parameters});
        if (c.error) {
            ASSERT_EQ(answer.type(), QDBusMessage::ErrorMessage) << c.name;
            EXPECT_EQ(answer.errorName(),
                      QStringLiteral("org.seekwright.Seekwright1.Error.NothingSearched"))
                << c.name;
            EXPECT_TRUE(answer.errorMessage().contains(QString::fromUtf8(c.said)))
                << c.name << ": " << answer.errorMessage().toStdString();
            continue;
        }
        ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage)
            << c.name << ": " << answer.errorMessage().toStdString();
        const QVariantMap outcome = qdbus_cast<QVariantMap>(answer.arguments().at(1));
        // The key is present even when there are no alerts, as the last case checks.
        ASSERT_TRUE(outcome.contains(QStringLiteral("alerts"))) << c.name;
        const auto alerts = OutcomeAlerts(outcome);
        ASSERT_EQ(static_cast<int>(alerts.size()), c.alerts) << c.name;
        // The good root still yields the tree's files, even next to a root that is a file.
        EXPECT_FALSE(qdbus_cast<QVariantList>(answer.arguments().at(0)).isEmpty()) << c.name;
        if (c.alerts > 0) {
            // The alert for the root that is a file is a stop alert, and its explanation names the
            // file.
            EXPECT_EQ(alerts[0][0], QStringLiteral("stop")) << c.name;
            EXPECT_FALSE(alerts[0][1].isEmpty()) << c.name;
            EXPECT_TRUE(alerts[0][2].contains(QString::fromUtf8(c.said)))
                << c.name << ": " << alerts[0][2].toStdString();
        }
    }
}

TEST(AppBus, OpenApplicationChangesNothing) {
    AppProcess app;
    ASSERT_TRUE(app.WaitUntilReady()) << app.Errors();
    Desc open, reply;
    ASSERT_NO_FATAL_FAILURE(MakeAppEvent(kAEOpenApplication, &open.d));
    ASSERT_EQ(SendAppleEventToApp(&open.d, &reply.d, true), noErr) << BusClientLastError();
    SInt32 number = 0;
    EXPECT_NE(AEGetParamPtr(&reply.d, keyErrorNumber, typeSInt32, nullptr, &number, sizeof number,
                            nullptr),
              noErr);
    // Still there after more than one quit-timer period, and silent.
    EXPECT_FALSE(app.process().waitForFinished(1500));
    EXPECT_TRUE(NameOwned());
    // Nothing on standard error or standard output: opening changes nothing and says nothing.
    EXPECT_EQ(app.Errors(), "");
    EXPECT_EQ(app.process().readAllStandardOutput(), QByteArray());
}

TEST(AppBus, UnknownEventGetsEventNotHandled) {
    AppProcess app;
    ASSERT_TRUE(app.WaitUntilReady()) << app.Errors();
    Desc event, reply;
    // An event ID the application has no handler for.
    ASSERT_NO_FATAL_FAILURE(MakeAppEvent(FourCC("odoc"), &event.d));
    // The send itself succeeds, because transport worked. The failure is carried inside the reply
    // as its error number.
    ASSERT_EQ(SendAppleEventToApp(&event.d, &reply.d, true), noErr) << BusClientLastError();
    SInt32 number = 0;
    ASSERT_EQ(AEGetParamPtr(&reply.d, keyErrorNumber, typeSInt32, nullptr, &number, sizeof number,
                            nullptr),
              noErr);
    // The application answers, with errAEEventNotHandled, and keeps running.
    EXPECT_EQ(number, errAEEventNotHandled);
    EXPECT_TRUE(NameOwned());
}

TEST(AppBus, FindSentWithoutReplyShowsTheStopAlert) {
    AppProcess app;
    ASSERT_TRUE(app.WaitUntilReady()) << app.Errors();
    Desc event;
    QString problem;
    // Empty parameters, which is enough to reach the handler.
    ASSERT_TRUE(swbus::BuildFindEvent({}, &event.d, &problem));
    ASSERT_EQ(SendAppleEventToApp(&event.d, nullptr, false), noErr) << BusClientLastError();
    // With no display, the stop alert is written to standard error under this prefix. The test
    // polls for it for up to 10 s.
    const std::string expected = "seekwright: stop: The reply AppleEvent was not specified.";
    QDeadlineTimer deadline(10000);
    while (app.Errors().find(expected) == std::string::npos && !deadline.hasExpired()) {
        app.process().waitForReadyRead(100);
    }
    EXPECT_NE(app.Errors().find(expected), std::string::npos) << app.Errors();
    EXPECT_TRUE(NameOwned());
}

// A modal alert runs the event loop; a call arriving meanwhile must wait for
// the handler that shows the alert instead of running inside it.
TEST(AppBus, CallsWaitWhileAHandlerShowsAModalAlert) {
    // Offscreen windows, so the stop alert is a modal box that stays open because nobody clicks
    // it.
    AppProcess app(true);
    ASSERT_TRUE(app.WaitUntilReady()) << app.Errors();
    Desc event;
    QString problem;
    ASSERT_TRUE(swbus::BuildFindEvent({}, &event.d, &problem));
    // Without a reply: the handler's stop alert stays up, nobody clicks it.
    ASSERT_EQ(SendAppleEventToApp(&event.d, nullptr, false), noErr) << BusClientLastError();

    Desc open;
    ASSERT_NO_FATAL_FAILURE(MakeAppEvent(kAEOpenApplication, &open.d));
    // Flattened by hand, so that SendAppleEvent can be called with a timeout of its own. The
    // buffer is sized by AESizeOfFlattenedDesc.
    QByteArray flat(static_cast<qsizetype>(AESizeOfFlattenedDesc(&open.d)), '\0');
    Size written = 0;
    ASSERT_EQ(AEFlattenDesc(&open.d, flat.data(), flat.size(), &written), noErr);
    QDBusMessage call =
        QDBusMessage::createMethodCall(kName, kPath, kInterface, QStringLiteral("SendAppleEvent"));
    call << flat;
    // The 1.5 s timeout expires while the alert is up. A NoReply error shows that the call waited
    // instead of being answered from inside the modal loop.
    const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, 1500);
    EXPECT_EQ(answer.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(answer.errorName().toStdString(), "org.freedesktop.DBus.Error.NoReply");
    EXPECT_EQ(app.process().state(), QProcess::Running);
}

TEST(AppBus, BadCallsGetErrorRepliesAndTheApplicationStays) {
    AppProcess app;
    ASSERT_TRUE(app.WaitUntilReady()) << app.Errors();
    struct Row {
        const char* name;
        QString member;
        QVariantList args;
        const char* errorName;
        const char* mentions;
    };
    // Each map holds one wrong entry, and the error is expected to name that entry.
    QVariantMap wrongBoolean{{QStringLiteral("subfolders"), QStringLiteral("yes")}};
    QVariantMap wrongList{{QStringLiteral("name contains"), 42}};
    QVariantMap unknownKey{{QStringLiteral("colour"), QStringLiteral("red")}};
    QVariantMap badDate{{QStringLiteral("date created is"), QStringLiteral("yesterday")}};
    QVariantMap badResult{{QStringLiteral("result type"), QStringLiteral("pictures")}};
    QVariantMap missingFolder{{QStringLiteral("in folders"), QStringLiteral("/no/such/folder")}};
    // 1 << 40 = 1,099,511,627,776, a number the parameter does not accept.
    QVariantMap tooBig{{QStringLiteral("maximum matches"), qlonglong(1) << 40}};
    // Error names are matched by suffix. That covers both the application's own errors, such as
    // BadParameter, and the bus's full names, such as InvalidArgs.
    const Row rows[] = {
        {"garbage event", "SendAppleEvent", {QByteArray("garbage")}, "CorruptEvent", "flattened"},
        {"empty event", "SendAppleEventFd", {QByteArray()}, "CorruptEvent", "flattened"},
        {"event as text",
         "SendAppleEvent",
         {QStringLiteral("quit")},
         "org.freedesktop.DBus.Error.InvalidArgs",
         "ay"},
        {"boolean as text", "Find", {wrongBoolean}, "BadParameter", "subfolders"},
        {"list as number", "Find", {wrongList}, "BadParameter", "name contains"},
        {"unknown key", "Find", {unknownKey}, "BadParameter", "colour"},
        {"bad date", "Find", {badDate}, "BadParameter", "ISO 8601"},
        {"unknown result form", "Find", {badResult}, "BadParameter", "pictures"},
        {"missing folder", "Find", {missingFolder}, "BadParameter", "/no/such/folder"},
        {"number out of range", "Find", {tooBig}, "BadParameter", "range"},
        {"find with text",
         "Find",
         {QStringLiteral("x")},
         "org.freedesktop.DBus.Error.InvalidArgs",
         "a{sv}"},
    };
    for (const Row& row : rows) {
        const QDBusMessage answer = Call(kInterface, row.member, row.args);
        ASSERT_EQ(answer.type(), QDBusMessage::ErrorMessage) << row.name;
        EXPECT_TRUE(answer.errorName().endsWith(QString::fromLatin1(row.errorName)))
            << row.name << ": " << answer.errorName().toStdString();
        EXPECT_TRUE(answer.errorMessage().contains(QString::fromUtf8(row.mentions)))
            << row.name << ": " << answer.errorMessage().toStdString();
        // Checked after each row: a bad call must never take the application down.
        EXPECT_TRUE(NameOwned()) << row.name;
    }
    EXPECT_EQ(app.process().state(), QProcess::Running);
}

TEST(AppBus, SecondInstanceLeavesTheNameToTheFirst) {
    AppProcess first;
    ASSERT_TRUE(first.WaitUntilReady()) << first.Errors();
    AppProcess second;
    // The second instance ends by itself with status 1. Its AppProcess destructor then finds it
    // not running and kills nothing.
    ASSERT_TRUE(second.process().waitForFinished(10000));
    EXPECT_EQ(second.process().exitCode(), 1);
    EXPECT_NE(second.Errors().find("already running"), std::string::npos) << second.Errors();
    EXPECT_EQ(first.process().state(), QProcess::Running);
    // The first still answers.
    const QDBusMessage version =
        Call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
             {kInterface, QStringLiteral("Version")});
    ASSERT_EQ(version.type(), QDBusMessage::ReplyMessage) << version.errorMessage().toStdString();
    EXPECT_FALSE(version.arguments().at(0).value<QDBusVariant>().variant().toString().isEmpty());
}

TEST(AppBus, FreedesktopApplicationActions) {
    AppProcess app;
    ASSERT_TRUE(app.WaitUntilReady()) << app.Errors();
    const QString fdo = QStringLiteral("org.freedesktop.Application");
    // Activate is accepted. Open with a file URL and an unknown action name both get error
    // replies.
    const QDBusMessage activated = Call(fdo, QStringLiteral("Activate"), {QVariantMap()});
    EXPECT_EQ(activated.type(), QDBusMessage::ReplyMessage)
        << activated.errorMessage().toStdString();
    const QDBusMessage opened =
        Call(fdo, QStringLiteral("Open"), {QStringList{"file:///tmp"}, QVariantMap()});
    EXPECT_EQ(opened.type(), QDBusMessage::ErrorMessage);
    const QDBusMessage unknown = Call(fdo, QStringLiteral("ActivateAction"),
                                      {QStringLiteral("paint"), QVariantList(), QVariantMap()});
    EXPECT_EQ(unknown.type(), QDBusMessage::ErrorMessage);

    // about: the version on standard output at the headless display.
    const QDBusMessage about = Call(fdo, QStringLiteral("ActivateAction"),
                                    {QStringLiteral("about"), QVariantList(), QVariantMap()});
    ASSERT_EQ(about.type(), QDBusMessage::ReplyMessage) << about.errorMessage().toStdString();
    QByteArray out;
    QDeadlineTimer deadline(10000);
    // Output is accumulated, because one read may hold only part of the line.
    while (!out.contains("Version ") && !deadline.hasExpired()) {
        app.process().waitForReadyRead(100);
        out += app.process().readAllStandardOutput();
    }
    EXPECT_TRUE(out.startsWith("Version ")) << out.toStdString();

    const QDBusMessage quit = Call(fdo, QStringLiteral("ActivateAction"),
                                   {QStringLiteral("quit"), QVariantList(), QVariantMap()});
    ASSERT_EQ(quit.type(), QDBusMessage::ReplyMessage) << quit.errorMessage().toStdString();
    // The quit action ends the process with status 0, as quitting by event does.
    EXPECT_TRUE(app.process().waitForFinished(5000));
    EXPECT_EQ(app.process().exitCode(), 0);
}

// On demand (SW_LARGE_TREE=<folder>[:<folder>…]): a reply larger than one
// D-Bus message still arrives whole through the sealed-file methods, and a
// search longer than the bus's 25-second default is still waited for.
TEST(AppBusLarge, RepliesBeyondTheMessageLimitArriveWhole) {
    // A colon-separated list of folders. The list from splitting it replaces the single-folder
    // entry.
    const char* folder = std::getenv("SW_LARGE_TREE");
    if (folder == nullptr) GTEST_SKIP() << "set SW_LARGE_TREE to a folder with many files";
    AppProcess app;
    ASSERT_TRUE(app.WaitUntilReady()) << app.Errors();
    QVariantMap parameters = FindParameters(folder);
    parameters.insert(QStringLiteral("in folders"),
                      QString::fromLocal8Bit(folder).split(QLatin1Char(':')));
    QElapsedTimer clock;

    clock.start();
    Desc event, reply;
    QString problem;
    ASSERT_TRUE(swbus::BuildFindEvent(parameters, &event.d, &problem));
    // The event path comes first, and its match count is the reference for the methods below.
    ASSERT_EQ(SendAppleEventToApp(&event.d, &reply.d, true), noErr) << BusClientLastError();
    Desc list;
    ASSERT_EQ(AEGetParamDesc(&reply.d, keyDirectObject, typeAEList, &list.d), noErr);
    long count = 0;
    AECountItems(&list.d, &count);
    RecordProperty("event_matches", static_cast<int>(count));
    RecordProperty("event_ms", static_cast<int>(clock.elapsed()));

    clock.restart();
    // Only recorded: an inline reply may be too large for one message, and the error name is kept
    // as a property instead of failing.
    const QDBusMessage inline_ = Call(kInterface, QStringLiteral("Find"), {parameters});
    RecordProperty("inline_ms", static_cast<int>(clock.elapsed()));
    RecordProperty("inline_answer", inline_.type() == QDBusMessage::ErrorMessage
                                        ? inline_.errorName().toStdString()
                                        : std::string("reply"));

    clock.restart();
    const QDBusMessage viaFile = Call(kInterface, QStringLiteral("FindFd"), {parameters});
    ASSERT_EQ(viaFile.type(), QDBusMessage::ReplyMessage) << viaFile.errorMessage().toStdString();
    QByteArray bytes;
    ASSERT_TRUE(swbus::ReadWholeFile(
        viaFile.arguments().at(1).value<QDBusUnixFileDescriptor>().fileDescriptor(),
        qint64(1) << 34, &bytes));
    RecordProperty("fd_ms", static_cast<int>(clock.elapsed()));
    RecordProperty("fd_bytes", static_cast<int>(bytes.size()));
    EXPECT_EQ(viaFile.arguments().at(0).toUInt(), static_cast<uint>(count));
    // One NUL per match, so the file holds as many matches as the event reply.
    EXPECT_EQ(bytes.count('\0'), count);
}

// Only on a bus that knows the service file (ctest app_bus_activation).
class AppBusActivation : public ::testing::Test {
  protected:
    void SetUp() override {
        // Without this variable the bus has no service file, and nothing could be started by a
        // call.
        if (std::getenv("SW_BUS_ACTIVATION") == nullptr) {
            GTEST_SKIP() << "needs the private bus with the test service file";
        }
        // The name has to be free, so that the first call is what starts the application.
        ASSERT_FALSE(NameOwned());
    }
    // Quits over the bus, then waits up to 10 s for the name to go, so the next test can start a
    // fresh instance.
    static void SendQuit() {
        Desc quit, reply;
        ASSERT_NO_FATAL_FAILURE(MakeAppEvent(kAEQuitApplication, &quit.d));
        ASSERT_EQ(SendAppleEventToApp(&quit.d, &reply.d, true), noErr) << BusClientLastError();
        QDeadlineTimer deadline(10000);
        while (NameOwned() && !deadline.hasExpired()) QThread::msleep(20);
        EXPECT_FALSE(NameOwned());
    }
};

TEST_F(AppBusActivation, FirstCallStartsTheApplication) {
    Tree tree;
    const QVariantMap parameters = FindParameters(tree.path());
    // Computed before any call, while nothing owns the name yet.
    const QVariantList expected = InProcessMatches(parameters);
    Desc event, reply;
    QString problem;
    ASSERT_TRUE(swbus::BuildFindEvent(parameters, &event.d, &problem));
    // The application is not running beforehand. The bus starts it from the service file and holds
    // the call until it can answer.
    ASSERT_EQ(SendAppleEventToApp(&event.d, &reply.d, true), noErr) << BusClientLastError();
    EXPECT_TRUE(NameOwned());
    QVariantList matches;
    OSErr err = noErr;
    ASSERT_TRUE(swbus::MatchesFromReply(&reply.d, &matches, &err, &problem));
    EXPECT_EQ(matches, expected);
    SendQuit();
}

TEST_F(AppBusActivation, EventWithoutReplyStartsTheApplicationToo) {
    Desc open;
    ASSERT_NO_FATAL_FAILURE(MakeAppEvent(kAEOpenApplication, &open.d));
    // An event sent without waiting for a reply has to start the application too.
    ASSERT_EQ(SendAppleEventToApp(&open.d, nullptr, false), noErr) << BusClientLastError();
    EXPECT_TRUE(NameOwned());
    SendQuit();
}

// The front end's --app: the same lines as in-process, send and quit.
TEST(AppBus, FrontEndAppOptionPrintsWhatInProcessPrints) {
    Tree tree;
    const QString cli = QStringLiteral(SW_SEEKWRIGHT);
    const QString root = QString::fromStdString(tree.path());
    int status = -1;
    // In-process: no --app option and no application running, so this output is the reference for
    // the --app run.
    const std::string local =
        RunTool(cli, {QStringLiteral("find"), QStringLiteral("-r"), QStringLiteral("--json"), root},
                &status);
    ASSERT_EQ(status, 0) << local;

    AppProcess app;
    ASSERT_TRUE(app.WaitUntilReady()) << app.Errors();
    const std::string remote = RunTool(cli,
                                       {QStringLiteral("find"), QStringLiteral("--app"),
                                        QStringLiteral("-r"), QStringLiteral("--json"), root},
                                       &status);
    EXPECT_EQ(status, 0) << remote;
    EXPECT_EQ(remote, local);
    // A name that is not UTF-8 appears in the JSON as a "bytes" field.
    EXPECT_NE(remote.find("\"bytes\":"), std::string::npos) << "the name that is not UTF-8";

    // Build strings name folders by HFS path: the root volume, then the folders.
    QString hfsRoot = QStringLiteral("Root") + root;
    // For example, root /tmp/x becomes "Root:tmp:x".
    hfsRoot.replace(QLatin1Char('/'), QLatin1Char(':'));
    const std::string sent =
        RunTool(cli,
                {QStringLiteral("send"), QStringLiteral("--app"), QStringLiteral("SkWr"),
                 QStringLiteral("find"), QStringLiteral("Rslt:name, ƒold:[\"") + hfsRoot + "\"]"},
                &status);
    EXPECT_EQ(status, 0) << sent;
    EXPECT_NE(sent.find("\"alpha.txt\""), std::string::npos) << sent;

    // The quit command ends the application, and the name is gone once it has exited.
    const std::string quit = RunTool(cli, {QStringLiteral("quit")}, &status);
    EXPECT_EQ(status, 0) << quit;
    ASSERT_TRUE(app.process().waitForFinished(5000)) << "still running after 5 s";
    EXPECT_FALSE(NameOwned());

    // Nothing running and nothing to start it: a clear message and status 2.
    const std::string none = RunTool(cli, {QStringLiteral("quit")}, &status);
    // With nothing running and no service file to start it, quit fails with status 2 and a message
    // saying it did not quit.
    EXPECT_EQ(status, 2);
    EXPECT_NE(none.find("did not quit"), std::string::npos) << none;
}

}  // namespace
