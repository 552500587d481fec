// The Find method's dictionary and reply, apart from the bus so that tests can
// drive them directly: a{sv} to the request's plain parameters and, through
// the application's builder, to the find event; a reply's match list to D-Bus
// values.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <vector>

#include "platform/AppleEvents.h"
#include "platform/BusService.h"
#include "platform/ParameterValue.h"

namespace swbus {

// The dictionary as (key, value) pairs, keys as sent (the request reads
// English names and keywords), values with variants unwrapped: b a truth
// value; y n q i u x t a whole number (t above the signed range is taken as
// the largest); s text; ay bytes; as, aay and av lists of those. Any other
// shape is kept as "of type <name>", for the request to refuse by name.
std::vector<NamedParameter> ParametersFromDictionary(const QVariantMap& dictionary);

// The 'SkWr'/'find' event of the dictionary, built by the builder the
// application installed (SetFindEventBuilder, platform/BusService.h). false
// with its sentence in `problem`, and `event` a null descriptor.
bool BuildFindEvent(const QVariantMap& parameters, AppleEvent* event, QString* problem);

// The reply's matches as D-Bus values: each element text ('TEXT', 'utxt',
// 'utf8') as s when its bytes are UTF-8, as ay otherwise (names that are not
// UTF-8 keep their bytes); aliases and file specifications as their POSIX
// path the same way. false with `problem` when the reply carries an error
// number (also given in *error) or no list.
bool MatchesFromReply(const AppleEvent* reply, QVariantList* matches, OSErr* error,
                      QString* problem);

// What the reply says beside its matches, keyed by the English names of
// the reply's terminology rows: "items matched" (i), "aborted" (b),
// "unreadable folder count" (i), "unreadable folders" (av: each path s or
// ay, as matches are), "unreadable folder errors" (av of i, the result code
// of each of those folders). A parameter the reply lacks is left out.
QVariantMap OutcomeFromReply(const AppleEvent* reply);

// One match as bytes (UTF-8 or a path's own bytes), for the file form.
QByteArray MatchBytes(const QVariant& match);
// The same of one element as the search hands it out.
QByteArray ElementMatchBytes(DescType type, const void* data, Size size);

// The routing the application installed (SetFindMatchRouting), or null.
using FindMatchRouting = void (*)(FindMatchStream stream);
FindMatchRouting MatchRouting();

}  // namespace swbus
