// The application's start-up, standard events, commands and quit timer at
// the headless display, dispatched as the bus dispatches them.
#include <gtest/gtest.h>

#include <QByteArray>
#include <string>

#include "app/Application.h"
#include "params/SearchParameters.h"
#include "params/Terminology.h"
#include "platform/AppleEvents.h"
#include "platform/CoreFoundation.h"
#include "platform/EventLoop.h"
#include "platform/dbus/BusDispatch.h"
#include "text/AlertDisplays.h"

namespace {

// Kept in writable storage because InitDisplay receives pointers to the count and the array; the
// array ends in nullptr, as argv does, and the count of 1 covers only the program name.
char programName[] = "test_app";
char* programArgs[] = {programName, nullptr};
int programArgc = 1;

// One application per process, as in the real one.
class HeadlessApplication : public ::testing::Environment {
  public:
    // Runs once, before the first test, because it is a global environment; every test then shares
    // the headless display and the started application, so a failed ASSERT here stops start-up for
    // all of them.
    void SetUp() override {
        ASSERT_EQ(InitDisplay(&programArgc, programArgs, true), kDisplayHeadless);
        // Records the alerts raised while it is alive, so the check two lines down shows that a
        // normal start-up raises none.
        ScopedAlertRecorder alerts;
        ASSERT_TRUE(InitApplication());
        EXPECT_TRUE(alerts.alerts().empty());
        ConnectFindRequests();  // as SeekwrightAppMain does before the bus starts
    }
};
// googletest owns and deletes the environment; the pointer is kept only so that registration
// happens during static initialisation, before main runs the tests.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new HeadlessApplication);

// Starts as a null descriptor and disposes of it on scope exit, so helpers that stop at a failed
// ASSERT leave nothing behind.
struct Desc {
    AEDesc d;
    Desc() { AEInitializeDesc(&d); }
    ~Desc() { AEDisposeDesc(&d); }
};

// Addresses the event to the application's own signature, so AEProcessAppleEvent dispatches it to
// the handlers installed at start-up; a failed ASSERT returns from this helper only.
void MakeEvent(AEEventClass eventClass, AEEventID eventID, AppleEvent* event) {
    const OSType signature = kSeekwrightEventClass;
    Desc target;
    ASSERT_EQ(AECreateDesc(typeApplSignature, &signature, sizeof signature, &target.d), noErr);
    ASSERT_EQ(AECreateAppleEvent(eventClass, eventID, &target.d, kAutoGenerateReturnID,
                                 kAnyTransactionID, event),
              noErr);
}

// True only when the reply carries an error number; a handled event leaves none, which is why the
// tests expect false for success.
bool ReplyErrorNumber(const AppleEvent* reply, SInt32* number) {
    return AEGetParamPtr(reply, keyErrorNumber, typeSInt32, nullptr, number, sizeof *number,
                         nullptr) == noErr;
}

// A Pascal string keeps its length in the first byte, e.g. "\x05n/a.." with length 3 gives "n/a".
std::string PString(ConstStr255Param s) {
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

class Lifecycle : public ::testing::Test {
  protected:
    // Set before and after each test, so a test that clears the flag cannot end the next test's
    // event loop early.
    void SetUp() override { keepRunning = true; }
    void TearDown() override {
        keepRunning = true;
        // Undoes any bundle version override, so later tests read the build's own version again.
        CFBundleRestoreInfoVersionForTesting();
        SearchParameters.wantSilence = false;
    }
};

TEST_F(Lifecycle, OpenApplicationIsAnsweredAndChangesNothing) {
    ScopedAlertRecorder alerts;
    Desc event, reply;
    MakeEvent(kCoreEventClass, kAEOpenApplication, &event.d);
    testing::internal::CaptureStdout();
    EXPECT_EQ(AEProcessAppleEvent(&event.d, &reply.d), noErr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    SInt32 number = 0;
    EXPECT_FALSE(ReplyErrorNumber(&reply.d, &number)) << "errn " << number;
    EXPECT_TRUE(keepRunning);
    EXPECT_TRUE(alerts.alerts().empty());
}

// The event loop is not running here: the quit handler must clear the flag and reply without
// error, and it must not end anything itself.
TEST_F(Lifecycle, QuitEventIsAnsweredAtOnceAndOnlyClearsTheFlag) {
    Desc event, reply;
    MakeEvent(kCoreEventClass, kAEQuitApplication, &event.d);
    EXPECT_EQ(AEProcessAppleEvent(&event.d, &reply.d), noErr);
    SInt32 number = 0;
    EXPECT_FALSE(ReplyErrorNumber(&reply.d, &number)) << "errn " << number;
    EXPECT_FALSE(keepRunning);
}

// The loop ends at a firing of the quit timer after the quit arrived, not at
// the quit itself: a marker timer installed after the quit still fires first
// when it is due sooner than the quit timer.
TEST_F(Lifecycle, QuitEndsTheEventLoopAtTheTimersNextFiring) {
    // Captureless lambdas can reach statics but not locals, so the shared state lives in statics
    // that the next line resets.
    static bool quitSent = false;
    static bool markerFired = false;
    static Boolean keepRunningWhenMarkerFired = true;
    quitSent = markerFired = false;
    // A zero delay and a zero interval make the timer fire once, as soon as the loop runs.
    InstallEventLoopTimer(
        GetMainEventLoop(), 0.0, 0.0,
        [](EventLoopTimerRef, void*) {
            Desc event, reply;
            MakeEvent(kCoreEventClass, kAEQuitApplication, &event.d);
            AEProcessAppleEvent(&event.d, &reply.d);
            quitSent = true;
            InstallEventLoopTimer(
                GetMainEventLoop(), 0.0, 0.0,
                [](EventLoopTimerRef, void*) {
                    markerFired = true;
                    keepRunningWhenMarkerFired = keepRunning;
                },
                nullptr, nullptr);
        },
        nullptr, nullptr);
    // Returns only when the quit timer finds the flag cleared; the test would hang if the quit
    // event never took effect.
    RunApplicationEventLoop();
    EXPECT_TRUE(quitSent);
    EXPECT_TRUE(markerFired) << "the loop ended before the next quit-timer firing";
    // The marker saw the flag already cleared, so the loop kept running after the quit until a
    // timer firing ended it.
    EXPECT_FALSE(keepRunningWhenMarkerFired);
}

TEST_F(Lifecycle, QuitTimerLeavesTheLoopRunningWhileKeepRunning) {
    // Firings 1 to 3 call QuitTimerProc while the flag is still set; the third clears it after its
    // call, so the fourth firing's call is the first to see it cleared, and the test expects the
    // count to stop at 4.
    static int firings = 0;
    firings = 0;
    EventLoopTimerRef counter = nullptr;
    // Counts quit-timer-like firings; after three with keepRunning set, quits.
    InstallEventLoopTimer(
        GetMainEventLoop(), 0.0, 0.01,
        [](EventLoopTimerRef, void*) {
            QuitTimerProc(nullptr, nullptr);  // keepRunning is true: no effect
            if (++firings == 3) keepRunning = false;
            if (firings > 3) QuitTimerProc(nullptr, nullptr);
        },
        nullptr, &counter);
    RunApplicationEventLoop();
    // The counter repeats every 0.01 seconds, so it must be removed before any later test runs the
    // loop.
    RemoveEventLoopTimer(counter);
    EXPECT_EQ(firings, 4);
}

TEST_F(Lifecycle, QuitCommandClearsTheFlagWithoutTheStandardQuit) {
    // The application handles quit itself, returning noErr, instead of passing it on to the
    // standard quit handling.
    HICommand quit{0, kHICommandQuit, {nullptr, 0}};
    EXPECT_EQ(ProcessHICommand(&quit), noErr);
    EXPECT_FALSE(keepRunning);
}

TEST_F(Lifecycle, OtherCommandsAreLeftToTheStandardHandling) {
    struct Row {
        const char* name;
        UInt32 command;
    };
    // An ordinary command, the zero command and another command the application does not claim;
    // for each, eventNotHandledErr passes it on to the default handling.
    const Row rows[] = {{"copy", FourCC("copy")}, {"zero", 0}, {"pref", FourCC("pref")}};
    for (const Row& row : rows) {
        HICommand command{0, row.command, {nullptr, 0}};
        testing::internal::CaptureStdout();
        EXPECT_EQ(ProcessHICommand(&command), eventNotHandledErr) << row.name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << row.name;
        EXPECT_TRUE(keepRunning) << row.name;
    }
    // A command event whose command cannot be read.
    EXPECT_EQ(ProcessEventWithoutParameter(kEventClassCommand, kEventCommandProcess),
              eventNotHandledErr);
}

TEST_F(Lifecycle, UnknownAppleEventGetsEventNotHandled) {
    Desc event, reply;
    // No handler is installed for this core event, so dispatch fails and the reply carries the
    // same error number.
    MakeEvent(kCoreEventClass, FourCC("odoc"), &event.d);
    EXPECT_EQ(AEProcessAppleEvent(&event.d, &reply.d), errAEEventNotHandled);
    SInt32 number = 0;
    ASSERT_TRUE(ReplyErrorNumber(&reply.d, &number));
    EXPECT_EQ(number, errAEEventNotHandled);
    EXPECT_TRUE(keepRunning);
}

TEST_F(Lifecycle, AboutPrintsTheBuildVersionAtTheHeadlessDisplay) {
    // Start-up filled versionString from the bundle, which holds the build's project version.
    EXPECT_EQ(PString(versionString), SW_PROJECT_VERSION);
    HICommand about{0, kHICommandAbout, {nullptr, 0}};
    testing::internal::CaptureStdout();
    EXPECT_EQ(ProcessHICommand(&about), noErr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Version " SW_PROJECT_VERSION "\n");
    EXPECT_TRUE(keepRunning);
}

TEST_F(Lifecycle, MissingVersionAlertsAndReadsNotAvailable) {
    // With no version in the bundle the read fails loudly; TearDown restores the bundle value.
    CFBundleSetInfoVersionForTesting(nullptr);
    ScopedAlertRecorder alerts;
    Str255 version;
    EXPECT_FALSE(GetVersionFromBundlePropertyList(version));
    ASSERT_EQ(alerts.alerts().size(), 1u);
    EXPECT_EQ(alerts.alerts()[0].type, kAlertStopAlert);
    EXPECT_EQ(alerts.alerts()[0].text,
              "CFBundleGetValueForInfoDictionaryKey() returned nil in "
              "GetVersionFromBundlePropertyList().");
    EXPECT_FALSE(alerts.alerts()[0].hasExplanation);

    // Start-up then shows "n/a" in the About box.
    Str255 saved;
    // InitApplication rewrites versionString, so it is saved here and written back at the end of
    // the test for the tests that follow.
    std::memcpy(saved, versionString, sizeof saved);
    ASSERT_TRUE(InitApplication());
    EXPECT_EQ(PString(versionString), "n/a");
    HICommand about{0, kHICommandAbout, {nullptr, 0}};
    testing::internal::CaptureStdout();
    EXPECT_EQ(ProcessHICommand(&about), noErr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Version n/a\n");
    std::memcpy(versionString, saved, sizeof saved);
}

TEST_F(Lifecycle, VersionAlertsHonourSilence) {
    CFBundleSetInfoVersionForTesting(nullptr);
    // The read still fails, but with silence wanted no alert is shown; TearDown clears the
    // setting.
    SearchParameters.wantSilence = true;
    ScopedAlertRecorder alerts;
    Str255 version;
    EXPECT_FALSE(GetVersionFromBundlePropertyList(version));
    EXPECT_TRUE(alerts.alerts().empty());
}

TEST_F(Lifecycle, VersionWithoutMacRomanFormIsNotAvailableWithoutAlert) {
    // These are the UTF-8 bytes of a character that Mac OS Roman lacks, so the conversion fails
    // quietly, unlike the missing key above.
    CFBundleSetInfoVersionForTesting("2.0-\xCE\xB2");  // Greek beta
    ScopedAlertRecorder alerts;
    Str255 version;
    EXPECT_FALSE(GetVersionFromBundlePropertyList(version));
    EXPECT_TRUE(alerts.alerts().empty());
    CFBundleSetInfoVersionForTesting("1.2.3");
    EXPECT_TRUE(GetVersionFromBundlePropertyList(version));
    EXPECT_EQ(PString(version), "1.2.3");
}

// The bus hands events over flattened; a find sent without a reply gets the
// handler's first step.
TEST_F(Lifecycle, FindWithoutReplyShowsTheStopAlert) {
    ScopedAlertRecorder alerts;
    Desc event;
    MakeEvent(kSeekwrightEventClass, kFindEventID, &event.d);
    // The buffer is sized by the event's own flattened size and filled by AEFlattenDesc, like the
    // bytes the bus delivers.
    QByteArray flat(static_cast<qsizetype>(AESizeOfFlattenedDesc(&event.d)), '\0');
    Size written = 0;
    ASSERT_EQ(AEFlattenDesc(&event.d, flat.data(), flat.size(), &written), noErr);
    QByteArray reply;
    QString problem;
    // false asks for no reply: dispatch itself succeeds, yet the find handler stops at its first
    // check and raises the stop alert.
    ASSERT_TRUE(swbus::DispatchFlattenedEvent(flat, false, &reply, &problem))
        << problem.toStdString();
    EXPECT_TRUE(reply.isEmpty());
    ASSERT_EQ(alerts.alerts().size(), 1u);
    EXPECT_EQ(alerts.alerts()[0].type, kAlertStopAlert);
    EXPECT_EQ(alerts.alerts()[0].text, "The reply AppleEvent was not specified.");
}

TEST_F(Lifecycle, MalformedFlattenedEventsAreRefused) {
    struct Row {
        const char* name;
        QByteArray bytes;
    };
    Desc event;
    MakeEvent(kCoreEventClass, kAEQuitApplication, &event.d);
    // A good quit event, flattened; the truncated, halved and flipped rows below are cut or
    // changed from these bytes.
    QByteArray flat(static_cast<qsizetype>(AESizeOfFlattenedDesc(&event.d)), '\0');
    Size written = 0;
    ASSERT_EQ(AEFlattenDesc(&event.d, flat.data(), flat.size(), &written), noErr);
    Desc text;
    // A well-formed descriptor that is not an event, for the "not an event" row.
    ASSERT_EQ(AECreateDesc(typeChar, "quit", 4, &text.d), noErr);
    QByteArray flatText(static_cast<qsizetype>(AESizeOfFlattenedDesc(&text.d)), '\0');
    ASSERT_EQ(AEFlattenDesc(&text.d, flatText.data(), flatText.size(), &written), noErr);
    QByteArray flipped = flat;
    // XOR with a nonzero mask is certain to change the middle byte.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x5A);
    const Row rows[] = {
        {"empty", QByteArray()},
        {"garbage", QByteArray("not an event at all")},
        {"truncated", flat.left(flat.size() - 3)},
        {"half", flat.left(flat.size() / 2)},
        {"not an event", flatText},
    };
    for (const Row& row : rows) {
        QByteArray reply;
        QString problem;
        // Each row must be refused with a sentence; the keepRunning check shows that no damaged
        // quit event was acted on.
        EXPECT_FALSE(swbus::DispatchFlattenedEvent(row.bytes, true, &reply, &problem)) << row.name;
        EXPECT_FALSE(problem.isEmpty()) << row.name;
        EXPECT_TRUE(keepRunning) << row.name;
    }
    // A flipped byte in the middle either fails to read or is some event:
    // never a crash.
    QByteArray reply;
    QString problem;
    swbus::DispatchFlattenedEvent(flipped, true, &reply, &problem);
}

}  // namespace
