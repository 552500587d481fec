/*
 * Turns Apple event descriptors into byte arrays and back for the bus, and runs them through the
 * installed handlers. FlattenDesc is shared by the client, which flattens outgoing events, and by
 * DispatchFlattenedEvent, which flattens replies. RunFind builds its event from a bus dictionary
 * rather than from bytes, and reads the matches and outcome back out of the reply.
 */
#include "platform/dbus/BusDispatch.h"

#include <new>

#include "platform/CoreFoundation.h"
#include "platform/MacRoman.h"
#include "platform/dbus/DescHolder.h"
#include "platform/dbus/FindRequest.h"

namespace swbus {

bool FlattenDesc(const AEDesc* desc, QByteArray* out) {
    const Size size = AESizeOfFlattenedDesc(desc);
    // A size of zero or less means the descriptor has no flattened form; `out` is left untouched.
    if (size <= 0) return false;
    // A failed allocation for a very large size becomes a false return instead of an exception
    // reaching the bus handler.
    try {
        out->resize(static_cast<qsizetype>(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    Size written = 0;
    // A short write counts as failure, so `out` is only trusted when the whole size was filled.
    return AEFlattenDesc(desc, out->data(), size, &written) == noErr && written == size;
}

bool DispatchFlattenedEvent(const QByteArray& flat, bool wantReply, QByteArray* reply,
                            QString* problem) {
    // Cleared first so `reply` is empty on every false return.
    reply->clear();
    DescHolder event;
    OSErr err = AEUnflattenDesc(flat.constData(), flat.size(), &event.desc);
    if (err != noErr) {
        *problem = QStringLiteral("the bytes are not a flattened descriptor (error %1)").arg(err);
        return false;
    }
    if (event.desc.descriptorType != typeAppleEvent) {
        *problem = QStringLiteral("the descriptor is not an Apple event");
        return false;
    }
    DescHolder answer;
    // The reply's 'errn' carries a handler's failure and errAEEventNotHandled.
    AEProcessAppleEvent(&event.desc, wantReply ? &answer.desc : nullptr);
    // The dispatch result is not checked, so a handler's failure still returns true.
    if (!wantReply) return true;
    if (!FlattenDesc(&answer.desc, reply)) {
        *problem = QStringLiteral("the reply could not be flattened");
        return false;
    }
    return true;
}

FindOutcome RunFind(const QVariantMap& parameters, QVariantList* matches, QVariantMap* outcome,
                    QString* problem) {
    DescHolder event;
    if (!BuildFindEvent(parameters, &event.desc, problem)) return FindOutcome::kBadParameters;
    DescHolder answer;
    AEProcessAppleEvent(&event.desc, &answer.desc);
    OSErr err = noErr;
    if (!MatchesFromReply(&answer.desc, matches, &err, problem)) return FindOutcome::kFailed;
    *outcome = OutcomeFromReply(&answer.desc);
    return FindOutcome::kMatches;
}

QString VersionText() {
    CFBundleRef bundle = CFBundleGetMainBundle();
    CFStringRef version =
        bundle != nullptr ? CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFBundleVersion"))
                          : nullptr;
    // Also reached when there is no main bundle.
    if (version == nullptr) return QStringLiteral("n/a");
    const UniChar* units = CFStringGetCharactersPtr(version);
    // The length is counted in UTF-16 units, which is what QChar holds.
    return QString(reinterpret_cast<const QChar*>(units), CFStringGetLength(version));
}

}  // namespace swbus
