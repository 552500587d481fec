// The application's presence on the D-Bus session bus: a well-known name and
// one object offering the Apple event transport, the Find scripting method and
// org.freedesktop.Application. Names and signatures: docs/dbus.md.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/AppleEvents.h"
#include "platform/CoreFoundation.h"
#include "platform/MacTypes.h"
#include "platform/ParameterValue.h"

inline constexpr const char* kSeekwrightBusName = "org.seekwright.Seekwright1";
inline constexpr const char* kSeekwrightObjectPath = "/org/seekwright/Seekwright1";
inline constexpr const char* kSeekwrightInterface = "org.seekwright.Seekwright1";

enum class BusServiceStatus : UInt8 {
    kRunning,         // the name is ours; calls arrive through the event loop
    kNoSessionBus,    // no session bus could be reached
    kNameTaken,       // another process owns the name; it keeps it
    kRegisterFailed,  // the object could not be exported
};

// Exports the object and asks for the name without replacing its owner and
// without queueing. Incoming Apple events are dispatched with
// AEProcessAppleEvent when the event loop runs; a call that arrives while a
// handler is running (inside a modal alert) waits until that handler returns.
// Needs InitDisplay (platform/EventLoop.h) first.
BusServiceStatus StartBusService();
// Gives the name back and withdraws the object (at exit, or in tests).
void StopBusService();

// How the Find method's dictionary becomes the find event. The application
// gives it (this layer knows no terminology): the dictionary arrives as
// (key, value) pairs in the plain values of platform/ParameterValue.h, in the
// order of its keys. false with one sentence naming the parameter in
// *problem, which the caller receives as a BadParameter error.
using FindEventBuilder = bool (*)(std::span<const NamedParameter> parameters, AppleEvent* event,
                                  std::string* problem);
// Installs the builder (nullptr: Find refuses every call).
void SetFindEventBuilder(FindEventBuilder builder);

// Where a find's matches go while it runs, in the search's own shape: each
// element's descriptor type and bytes; false when no more can be taken (the
// search then stops as at its match limit).
struct FindMatchStream {
    bool (*take)(void* context, DescType type, const void* data, Size size);
    void* context;
};
// Installed by the application: FindToFd calls `route` with a stream before
// its search and with a null `take` after it, so that each match reaches the
// caller's descriptor as it is found. Without it the matches are written
// when the search ends.
void SetFindMatchRouting(void (*route)(FindMatchStream stream));

// A parameter the find command's reply carries beside its matches, as the
// application's terminology names it: Find returns each one present under
// its name. `type` is 'long', 'bool' or 'list'; a list's items are
// `itemType` ('long', or 'TEXT' for texts and paths).
struct FindReplyField {
    const char* name;
    AEKeyword keyword;
    DescType type;
    DescType itemType;
};
// What the application says of one call it handled, for the caller: every
// alert raised meanwhile (kind "stop", "caution", "note" or "plain"; texts in
// UTF-8), and whether the find it ran had locations none of which could be
// searched.
struct BusAlert {
    std::string kind;
    std::string text;
    std::string explanation;
};
struct BusCallReport {
    std::vector<BusAlert> alerts;
    bool noLocationSearched = false;
};
// The application's hooks around each call: `begin` before it is handled,
// `end` after, returning what happened. Either may be nullptr.
struct BusCallObserver {
    void (*begin)();
    BusCallReport (*end)();
};
void SetBusCallObserver(BusCallObserver observer);

// Installs the fields Find reports (an empty span: it reports none). The
// span must outlive the bus service.
void SetFindReplyFields(std::span<const FindReplyField> fields);

// The counts of the search that runs for a bus caller, for the Progress
// signal (docs/dbus.md): called on the application's thread as the search
// goes (a few relaxed stores; the folder is copied only when the signal is
// about to be sent) and once at its end with a null folder. Outside a bus
// call it is kept but never sent.
void PublishSearchProgress(CFStringRef folderPath, SInt32 foldersScanned, SInt32 filesScanned,
                           SInt32 itemsMatched);
