/*
 * Starts the application and answers its standard events. InitApplication runs once, in order: it
 * seeds the random generator, chooses where alerts go, checks the system, reads the version,
 * installs a one-second timer, the Apple event handlers, the command handler and the menu bar, and
 * returns false when the application must not run. Quit requests only clear keepRunning.
 * QuitTimerProc checks that flag on every tick and ends the event loop. versionString is filled
 * during start-up and read later by ShowAboutBox.
 */
#include "app/Application.h"

#include "command/SeekwrightHandler.h"
#include "params/SearchParameters.h"
#include "params/Terminology.h"
#include "platform/CoreFoundation.h"
#include "platform/Dialogs.h"
#include "platform/Events.h"
#include "platform/Finder.h"
#include "text/Alerts.h"
#include "text/TextUtils.h"

Boolean keepRunning = true;
Str255 versionString;

namespace {

// StandardAlert at the window display: the platform's modal message box.
class WindowAlertDisplay final : public AlertDisplay {
  public:
    SInt16 ShowAlert(AlertType type, ConstStr255Param error,
                     ConstStr255Param explanation) override {
        return RunAlertWindow(type, error, explanation);
    }
};

// At namespace scope so that it outlives InitApplication: SetAlertDisplay keeps its address until
// the application's main function resets the display to nullptr.
WindowAlertDisplay windowAlerts;

// Always a stop alert with no explanation, using the shared alertParams. The item hit goes to
// alertItemHit and is not read here.
void StopAlert(const char* text) {
    Str255 error;
    CToPString(text, error);
    StandardAlert(kAlertStopAlert, error, nullptr, &alertParams, &alertItemHit);
}

}  // namespace

// *present starts false, so every failure reports no Appearance. An undefined selector counts as a
// plain absence and gives noErr. Any other Gestalt error is returned with *present still false.
OSErr IsAppearancePresent(Boolean* present) {
    *present = false;
    SInt32 response = 0;
    OSErr err = Gestalt(gestaltAppearanceAttr, &response);
    if (err == noErr) {
        *present = (response & (1 << gestaltAppearanceExists)) != 0;
    } else if (err == gestaltUndefSelectorErr) {
        err = noErr;
    }
    return err;
}

Boolean GetVersionFromBundlePropertyList(Str255 out) {
    CFBundleRef bundle = CFBundleGetMainBundle();
    if (bundle == nullptr) {
        // Both failure alerts are skipped when SearchParameters.wantSilence is set, and false is
        // still returned.
        if (!SearchParameters.wantSilence) {
            StopAlert(
                "CFBundleGetMainBundle() returned nil in GetVersionFromBundlePropertyList().");
        }
        return false;
    }
    CFStringRef version = CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFBundleVersion"));
    if (version == nullptr) {
        if (!SearchParameters.wantSilence) {
            StopAlert(
                "CFBundleGetValueForInfoDictionaryKey() returned nil in "
                "GetVersionFromBundlePropertyList().");
        }
        return false;
    }
    // 256 is the whole Str255, the length byte plus 255 characters. The call returns false when
    // the version cannot be converted to Mac OS Roman or does not fit.
    return CFStringGetPascalString(version, out, 256, kCFStringEncodingMacRoman);
}

Boolean InitApplication() {
    // The random seed is the current time in seconds, so each launch gets a different sequence.
    UInt32 seconds = 0;
    GetDateTime(&seconds);
    SetQDGlobalsRandomSeed(static_cast<SInt32>(seconds));

    InitAlertParams();
    // With windows, alerts are message boxes; otherwise they stay where they are
    // (standard error by default).
    if (CurrentDisplay() == kDisplayWindow) SetAlertDisplay(&windowAlerts);

    Boolean appearance = false;
    if (IsAppearancePresent(&appearance) == noErr && appearance) RegisterAppearanceClient();

    SInt32 menuAttributes = 0;
    // The check fails both when Gestalt fails and when the Aqua layout bit is clear. The false
    // return makes the caller skip the event loop and exit with status 1.
    if (Gestalt(gestaltMenuMgrAttr, &menuAttributes) != noErr ||
        (menuAttributes & gestaltMenuMgrAquaLayoutMask) == 0) {
        StopAlert("This application is only supported on Mac OS X.");
        return false;
    }

    if (!GetVersionFromBundlePropertyList(versionString)) CToPString("n/a", versionString);

    // The quit requests only clear keepRunning; this timer ends the loop, so a
    // quit never cuts a handler short.
    InstallEventLoopTimer(GetMainEventLoop(), kEventDurationSecond, kEventDurationSecond,
                          QuitTimerProc, nullptr, nullptr);

    // Refcon 0 and false install these handlers in the application's own table.
    AEInstallEventHandler(kCoreEventClass, kAEOpenApplication, OpenApplicationHandler, 0, false);
    AEInstallEventHandler(kCoreEventClass, kAEQuitApplication, QuitApplicationHandler, 0, false);
    AEInstallEventHandler(kSeekwrightEventClass, kFindEventID, SeekwrightHandler, 0, false);
    // The Finder's comment question from other processes, over the bus.
    InstallFinderEventHandler();

    const EventTypeSpec commandEvent = {kEventClassCommand, kEventCommandProcess};
    InstallEventHandler(GetApplicationEventTarget(), AppCommandHandler, 1, &commandEvent, nullptr,
                        nullptr);

    // Without a bundle, nib or menu bar the application simply has no menu bar.
    CFBundleRef bundle = CFBundleGetMainBundle();
    if (bundle != nullptr) {
        IBNibRef nib = nullptr;
        if (CreateNibReferenceWithCFBundle(bundle, CFSTR("Seekwright"), &nib) == noErr &&
            nib != nullptr) {
            SetMenuBarFromNib(nib, CFSTR("MenuBar"));
            DisposeNibReference(nib);
        }
    }

    InitCursor();
    return true;
}

OSErr OpenApplicationHandler(const AppleEvent*, AppleEvent*, long) {
    return noErr;
}

OSErr QuitApplicationHandler(const AppleEvent*, AppleEvent*, long) {
    keepRunning = false;
    return noErr;
}

// When the event carries no HICommand, eventNotHandledErr passes it on to the next handler.
OSStatus AppCommandHandler(EventHandlerCallRef, EventRef event, void*) {
    HICommand command{};
    if (GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command,
                          nullptr, &command) != noErr) {
        return eventNotHandledErr;
    }
    switch (command.commandID) {
        case kHICommandAbout:
            ShowAboutBox();
            return noErr;
        case kHICommandQuit:
            keepRunning = false;
            return noErr;
        default:
            return eventNotHandledErr;
    }
}

// Runs once a second, so a quit takes effect up to one second after keepRunning is cleared.
void QuitTimerProc(EventLoopTimerRef, void*) {
    if (!keepRunning) QuitApplicationEventLoop();
}

void ShowAboutBox() {
    DialogRef dialog = GetNewDialog(kAboutDialogID, nullptr, kInFrontOfAllWindows);
    // A missing About dialog resource makes the command do nothing.
    if (dialog == nullptr) return;
    ShowWindow(GetDialogWindow(dialog));

    Str255 text;
    CToPString("Version ", text);
    AppendPString(versionString, text);

    Handle item = nullptr;
    // Item 10 receives "Version " followed by versionString, for example "Version n/a" when the
    // bundle had no version.
    GetDialogItem(dialog, 10, nullptr, &item, nullptr);
    SetDialogItemText(item, text);
    DrawDialog(dialog);

    DialogItemIndex hit = 0;
    // The dialog stays modal until item 1 is hit; every other item is ignored.
    do {
        ModalDialog(nullptr, &hit);
    } while (hit != 1);
    DisposeDialog(dialog);
}
