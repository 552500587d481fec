// Handler tables and in-process delivery of Apple events.

#include <map>
#include <mutex>
#include <vector>

#include "platform/AppleEvents.h"
#include "platform/ae/AEInternal.h"

namespace {

// The event ID given to every reply that MakeReply builds.
constexpr AEEventID kAEAnswer = FourCC("ansr");

// `refcon` is stored at install time and handed back unchanged on each call to the handler.
struct HandlerEntry {
    AEEventClass eventClass;
    AEEventID eventID;
    AEEventHandlerProcPtr handler;
    long refcon;
};

// Installed at start-up and read on every dispatch; the lock covers the
// tables only, never a handler's run, so handlers may send events in turn.
std::mutex& TableLock() {
    static std::mutex lock;
    return lock;
}
// Entries are kept in install order. Since AEInstallEventHandler replaces an entry with the same
// pair, each pair appears at most once.
std::vector<HandlerEntry>& Handlers() {
    static std::vector<HandlerEntry> handlers;
    return handlers;
}
// Maps a signature to the in-process handler that AESend calls for events addressed to it.
std::map<OSType, AETargetHandler>& Targets() {
    static std::map<OSType, AETargetHandler> targets;
    return targets;
}

bool FindHandler(AEEventClass eventClass, AEEventID eventID, HandlerEntry* found) {
    std::lock_guard<std::mutex> guard(TableLock());
    // Exact match first, then the wildcard forms.
    const std::pair<AEEventClass, AEEventID> tries[] = {{eventClass, eventID},
                                                        {eventClass, typeWildCard},
                                                        {typeWildCard, eventID},
                                                        {typeWildCard, typeWildCard}};
    for (const auto& [c, i] : tries) {
        for (const HandlerEntry& e : Handlers()) {
            if (e.eventClass == c && e.eventID == i) {
                *found = e;
                return true;
            }
        }
    }
    return false;
}

// Errors are ignored, so a missing or unreadable attribute yields 0.
OSType AttributeCode(const AppleEvent* event, AEKeyword key) {
    OSType code = 0;
    AEGetAttributePtr(event, key, typeType, nullptr, &code, sizeof code, nullptr);
    return code;
}

// Attributes that cannot be read leave the return ID at 0 and the transaction at
// kAnyTransactionID.
OSErr MakeReply(const AppleEvent* event, AppleEvent* reply) {
    AEReturnID returnID = 0;
    AETransactionID transactionID = kAnyTransactionID;
    AEGetAttributePtr(event, keyReturnIDAttr, typeSInt16, nullptr, &returnID, sizeof returnID,
                      nullptr);
    AEGetAttributePtr(event, keyTransactionIDAttr, typeSInt32, nullptr, &transactionID,
                      sizeof transactionID, nullptr);
    // A reply carries its question's return id, so it can never be -1 (auto) here.
    if (returnID == kAutoGenerateReturnID) returnID = 0;
    return AECreateAppleEvent(kCoreEventClass, kAEAnswer, nullptr, returnID, transactionID, reply);
}

// The handler's failure reaches the sender as 'errn', unless the handler
// already put a more precise one there itself.
void StoreError(AppleEvent* reply, OSErr err) {
    // Nothing is stored on success, when there is no reply pointer, or when the reply has no data
    // (no reply was asked for).
    if (err == noErr || reply == nullptr || reply->dataHandle == nullptr) return;
    Size size = 0;
    DescType type = 0;
    // An 'errn' parameter that is already present, of any type, is kept unchanged.
    if (AESizeOfParam(reply, keyErrorNumber, &type, &size) == noErr) return;
    SInt32 number = err;
    AEPutParamPtr(reply, keyErrorNumber, typeSInt32, &number, sizeof number);
}

bool IsEvent(const AppleEvent* event) {
    return ae::IsKind(event, AEStorageKind::Event);
}

}  // namespace

// An existing entry for the pair has its handler and refcon replaced in place. The trailing
// Boolean is ignored.
OSErr AEInstallEventHandler(AEEventClass eventClass, AEEventID eventID,
                            AEEventHandlerProcPtr handler, long refcon, Boolean) {
    if (handler == nullptr) return paramErr;
    std::lock_guard<std::mutex> guard(TableLock());
    for (HandlerEntry& e : Handlers()) {
        if (e.eventClass == eventClass && e.eventID == eventID) {
            e.handler = handler;
            e.refcon = refcon;
            return noErr;
        }
    }
    Handlers().push_back({eventClass, eventID, handler, refcon});
    return noErr;
}

// A null `handler` removes the entry for the pair whatever its proc is. Otherwise the proc must
// match too.
OSErr AERemoveEventHandler(AEEventClass eventClass, AEEventID eventID,
                           AEEventHandlerProcPtr handler, Boolean) {
    std::lock_guard<std::mutex> guard(TableLock());
    auto& handlers = Handlers();
    for (auto it = handlers.begin(); it != handlers.end(); ++it) {
        if (it->eventClass == eventClass && it->eventID == eventID &&
            (handler == nullptr || it->handler == handler)) {
            handlers.erase(it);
            return noErr;
        }
    }
    return errAEHandlerNotFound;
}

// A handler is always given a non-null reply pointer. When the caller passes none, a local null
// descriptor stands in, and whatever is written to it is not returned.
OSErr AEDispatchToInstalledHandlers(const AppleEvent* event, AppleEvent* reply) {
    if (!IsEvent(event)) return errAENotAppleEvent;
    HandlerEntry entry{};
    if (!FindHandler(AttributeCode(event, keyEventClassAttr), AttributeCode(event, keyEventIDAttr),
                     &entry)) {
        return errAEEventNotHandled;
    }
    AppleEvent noReply = ae::NullDesc();
    return entry.handler(event, reply != nullptr ? reply : &noReply, entry.refcon);
}

// The reply event is created before dispatch so the handler can fill it in. A failing handler's
// error then goes into it as 'errn'.
OSErr AEProcessAppleEvent(const AppleEvent* event, AppleEvent* reply) {
    if (reply != nullptr) *reply = ae::NullDesc();
    if (!IsEvent(event)) return errAENotAppleEvent;
    if (reply != nullptr) {
        OSErr err = MakeReply(event, reply);
        if (err != noErr) return err;
    }
    OSErr err = AEDispatchToInstalledHandlers(event, reply);
    StoreError(reply, err);
    return err;
}

OSErr AERegisterTarget(OSType signature, AETargetHandler handler) {
    std::lock_guard<std::mutex> guard(TableLock());
    if (handler == nullptr) {
        return Targets().erase(signature) > 0 ? noErr : errAEHandlerNotFound;
    }
    Targets()[signature] = handler;
    return noErr;
}

AETargetHandler AERegisteredTarget(OSType signature) {
    std::lock_guard<std::mutex> guard(TableLock());
    auto it = Targets().find(signature);
    return it == Targets().end() ? nullptr : it->second;
}

// The low two bits of the send mode choose the reply mode; queued replies and a zero mode are
// rejected. With no address, or a null address, the event goes to this process's handlers.
// Otherwise the address must be a 4-byte application signature registered with AERegisterTarget.
OSErr AESend(const AppleEvent* event, AppleEvent* reply, AESendMode sendMode, SInt16, SInt32,
             AEIdleProcPtr, void*) {
    if (reply != nullptr) *reply = ae::NullDesc();
    if (!IsEvent(event)) return errAENotAppleEvent;
    AESendMode replyMode = sendMode & 0x3;
    if (replyMode == kAEQueueReply || replyMode == 0) return errAEUnknownSendMode;
    bool wantReply = replyMode == kAEWaitReply;
    if (wantReply && reply == nullptr) return paramErr;

    AETargetHandler target = AEDispatchToInstalledHandlers;  // no address: this process
    AEDesc address = ae::NullDesc();
    if (AEGetAttributeDesc(event, keyAddressAttr, typeWildCard, &address) == noErr &&
        address.descriptorType != typeNull) {
        OSType signature = 0;
        bool bySignature = address.descriptorType == typeApplSignature &&
                           AEGetDescDataSize(&address) == 4 &&
                           AEGetDescData(&address, &signature, 4) == noErr;
        AEDisposeDesc(&address);
        if (!bySignature) return errAEUnknownAddressType;
        // The lock is held only for the lookup. The handler pointer is copied out and called after
        // this block ends.
        std::lock_guard<std::mutex> guard(TableLock());
        auto it = Targets().find(signature);
        if (it == Targets().end()) return procNotFound;
        target = it->second;
    }
    AEDisposeDesc(&address);

    // In-process targets answer synchronously, so there is no wait to time
    // out or to fill with the idle routine.
    AppleEvent answer = ae::NullDesc();
    // Without a wanted reply, the target is given a null descriptor, and anything it writes there
    // is disposed.
    if (wantReply) {
        OSErr err = MakeReply(event, &answer);
        if (err != noErr) return err;
    }
    OSErr handled = target(event, &answer);
    if (wantReply) {
        StoreError(&answer, handled);
        *reply = answer;
    } else {
        AEDisposeDesc(&answer);
    }
    // noErr is returned whatever the handler returned. The handler's error reaches the caller only
    // as 'errn' in the reply, and only when a reply was asked for.
    return noErr;
}
