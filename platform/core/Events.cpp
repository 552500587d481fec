/*
 * Provides Toolbox-style event and system calls on top of the C++ standard library. Ticks and
 * dates come from the clocks. A Command-period flag and a quit flag are set by other code and read
 * through GetKeys and QuitRequested. WaitNextEvent defers to a replaceable hook, and Gestalt
 * answers from fixed values. PostQuitRequest also raises Command-period, so code polling GetKeys
 * to cancel sees the quit too.
 */
#include "platform/Events.h"

#include <atomic>
#include <chrono>
#include <ctime>

namespace {

// Captured during static initialisation; TickCount counts from here.
const auto processStart = std::chrono::steady_clock::now();

// Written by the display backends (a signal handler among them), read by GetKeys.
std::atomic<bool> commandPeriodPending{false};

WaitNextEventHook waitHook = nullptr;

// Seconds from 1904-01-01 to 1970-01-01.
constexpr std::int64_t kMacToUnixEpoch = 2082844800;

}  // namespace

// Converts milliseconds to sixtieths of a second. For example, 1500 ms gives 1500*60/1000 = 90
// ticks. The result wraps when cast to UInt32.
UInt32 TickCount() {
    auto elapsed = std::chrono::steady_clock::now() - processStart;
    return static_cast<UInt32>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() * 60 / 1000);
}

// Adding tm_gmtoff counts local wall-clock seconds rather than UTC. A null pointer is ignored.
void GetDateTime(UInt32* secs) {
    if (secs == nullptr) return;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    *secs = static_cast<UInt32>(static_cast<std::int64_t>(now) + local.tm_gmtoff + kMacToUnixEpoch);
}

// KeyMap holds four 32-bit words, and key k sets bit k%32 of word k/32; for example, key 40 lands
// in word 1, bit 8. Every other key reads as up.
void GetKeys(KeyMap keys) {
    keys[0] = keys[1] = keys[2] = keys[3] = 0;
    if (commandPeriodPending.load(std::memory_order_relaxed)) {
        keys[kVirtualCommandKey / 32] |= 1u << (kVirtualCommandKey % 32);
        keys[kVirtualPeriodKey / 32] |= 1u << (kVirtualPeriodKey % 32);
    }
}

void PostCommandPeriod() {
    commandPeriodPending.store(true, std::memory_order_relaxed);
}
void ClearCommandPeriod() {
    commandPeriodPending.store(false, std::memory_order_relaxed);
}

namespace {
std::atomic<bool> quitRequested{false};
}  // namespace

void PostQuitRequest() {
    quitRequested.store(true, std::memory_order_relaxed);
    PostCommandPeriod();
}
bool QuitRequested() {
    return quitRequested.load(std::memory_order_relaxed);
}

// Returns the old hook so a caller can restore it later.
WaitNextEventHook SetWaitNextEventHook(WaitNextEventHook hook) {
    WaitNextEventHook previous = waitHook;
    waitHook = hook;
    return previous;
}

Boolean WaitNextEvent(UInt16 eventMask, EventRecord* event, UInt32 sleep, void*) {
    if (event != nullptr) *event = EventRecord{0, 0, TickCount()};
    // Without a hook, no event is ever reported.
    return waitHook != nullptr ? waitHook(eventMask, sleep) : false;
}

OSErr Gestalt(OSType selector, SInt32* response) {
    if (response == nullptr) return paramErr;
    // Answer as a supported system (10.4 and later) with the appearance and
    // the menu layout that start-up checks for.
    if (selector == gestaltSystemVersion) {
        *response = 0x1040;
        return noErr;
    }
    if (selector == FourCC("appr")) {  // appearance present
        *response = 1;
        return noErr;
    }
    if (selector == FourCC("menu")) {  // the menu manager's modern layout
        *response = 2;
        return noErr;
    }
    return -5551;  // gestaltUndefSelectorErr
}
