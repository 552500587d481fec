/*
 * Converts the Find method's D-Bus data to and from Apple Event descriptors: an incoming a{sv}
 * dictionary becomes plain named parameters, which the builder function the application installed
 * turns into the find event, and a reply's match list and terminology fields become D-Bus values
 * again. Three file-scope hooks (event builder, reply field table, match routing) are filled by
 * the Set functions at the end and read by BuildFindEvent, OutcomeFromReply and MatchRouting, so
 * those hooks must be set before the calls can do more than refuse or return nothing. Each text
 * element is sent as s when its bytes decode as UTF-8 and as ay otherwise, and MatchBytes turns
 * either form back into bytes.
 */
#include "platform/dbus/FindRequest.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QStringList>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/BusService.h"
#include "platform/Files.h"
#include "platform/MacRoman.h"
#include "platform/Memory.h"
#include "platform/dbus/DescHolder.h"
#include "platform/posix/CatalogInternal.h"

namespace swbus {
namespace {

// Null until SetFindEventBuilder runs; while null, BuildFindEvent refuses every request with a
// sentence.
FindEventBuilder findEventBuilder = nullptr;
// A span only views the rows, so the table handed to SetFindReplyFields must outlive every
// OutcomeFromReply call; until it is set the span is empty and the outcome map comes back empty.
std::span<const FindReplyField> findReplyFields;

// A value's type as a D-Bus caller writes it ("d", "a{sv}", "o"), not the
// toolkit's name for it.
std::string TypeName(const QVariant& value) {
    // typeToSignature gives null for a type with no D-Bus mapping, which is shown as "?".
    const char* signature = QDBusMetaType::typeToSignature(value.metaType());
    return "D-Bus type '" + std::string(signature != nullptr ? signature : "?") + "'";
}

// Covers y n q i u x t; PlainValue tests t (ULongLong) before calling this, so the clamp there
// applies to t.
bool IsInteger(const QVariant& v) {
    switch (v.metaType().id()) {
        case QMetaType::UChar:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return true;
        default:
            return false;
    }
}

// One D-Bus value as the request's plain value: variants unwrapped, the
// toolkit's generic containers opened. A shape no parameter takes is named by
// its type, for the request's sentence.
ParameterValue PlainValue(const QVariant& value, int depth = 0) {
    // Each unwrapped variant or opened container adds one level; a tenth level (depth 9) is
    // reported as Other rather than unwrapped, which bounds the recursion.
    if (depth > 8) return ParameterValue::Other("nested variants");
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return PlainValue(value.value<QDBusVariant>().variant(), depth + 1);
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        // Qt hands over a container it has no registered type for as a QDBusArgument; only the
        // four signatures below are opened, by their exact text.
        const QString signature = argument.currentSignature();
        if (signature == QLatin1String("as"))
            return PlainValue(QVariant(qdbus_cast<QStringList>(argument)), depth + 1);
        if (signature == QLatin1String("ay"))
            return PlainValue(QVariant(qdbus_cast<QByteArray>(argument)), depth + 1);
        // Each inner byte string goes back through PlainValue as a QByteArray, so each one loses
        // its own trailing NUL.
        if (signature == QLatin1String("aay")) {
            std::vector<ParameterValue> items;
            for (const QByteArray& bytes : qdbus_cast<QList<QByteArray>>(argument))
                items.push_back(PlainValue(QVariant(bytes), depth + 1));
            return ParameterValue::FromList(std::move(items));
        }
        if (signature == QLatin1String("av"))
            return PlainValue(QVariant(qdbus_cast<QVariantList>(argument)), depth + 1);
        // For example, a nested a{sv} becomes Other("D-Bus type 'a{sv}'").
        return ParameterValue::Other("D-Bus type '" + signature.toStdString() + "'");
    }
    if (value.metaType() == QMetaType::fromType<bool>())
        return ParameterValue::FromBool(value.toBool());
    if (value.metaType().id() == QMetaType::ULongLong) {
        // Above the signed range is out of any parameter's range as well.
        const qulonglong u = value.toULongLong();
        // For example, t = 9223372036854775808 (2^63) becomes 9223372036854775807, and t = 5 stays
        // 5.
        return ParameterValue::FromInteger(
            u > static_cast<qulonglong>(std::numeric_limits<qlonglong>::max())
                ? std::numeric_limits<qlonglong>::max()
                : static_cast<qlonglong>(u));
    }
    if (IsInteger(value)) return ParameterValue::FromInteger(value.toLongLong());
    if (value.metaType() == QMetaType::fromType<QString>())
        return ParameterValue::FromText(value.toString().toStdString());
    if (value.metaType() == QMetaType::fromType<QByteArray>()) {
        // A byte string from GVariant (gdbus, GLib, Python's GLib binding)
        // ends in one NUL of its own: not part of the path.
        QByteArray bytes = value.toByteArray();
        // Only one NUL is chopped: "abc\0\0" keeps "abc\0".
        if (bytes.endsWith('\0')) bytes.chop(1);
        return ParameterValue::FromBytes(bytes.toStdString());
    }
    if (value.metaType() == QMetaType::fromType<QStringList>()) {
        std::vector<ParameterValue> items;
        for (const QString& text : value.toStringList())
            items.push_back(ParameterValue::FromText(text.toStdString()));
        return ParameterValue::FromList(std::move(items));
    }
    if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        std::vector<ParameterValue> items;
        for (const QVariant& item : value.toList()) items.push_back(PlainValue(item, depth + 1));
        return ParameterValue::FromList(std::move(items));
    }
    // For example, a double arrives as Other("D-Bus type 'd'").
    return ParameterValue::Other(TypeName(value));
}

// The bytes of a text element: Mac OS Roman and UTF-16 become UTF-8, except
// the catalog's escapes of bytes that were not UTF-8, which become those bytes.
bool ElementBytes(const AEDesc* item, QByteArray* bytes) {
    // Fails only when a non-empty descriptor has no data pointer or when a non-text descriptor
    // cannot be turned into a path; ElementValue then falls back to the raw bytes.
    const Size size = AEGetDescDataSize(item);
    const auto* data = static_cast<const unsigned char*>(AEGetDescDataPtr(item));
    if (size > 0 && data == nullptr) return false;
    switch (item->descriptorType) {
        case typeChar: {
            const std::string utf8 = MacRomanToUtf8(data, static_cast<std::size_t>(size));
            *bytes = QByteArray(utf8.data(), static_cast<qsizetype>(utf8.size()));
            return true;
        }
        case typeUTF8Text:
            *bytes = QByteArray(reinterpret_cast<const char*>(data), size);
            return true;
        case typeUnicodeText: {
            // An odd byte count drops the last byte: size 7 gives 3 units from 6 bytes. The units
            // are copied into their own buffer rather than read in place.
            std::u16string units(static_cast<std::size_t>(size) / 2, u'\0');
            if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
            const std::string raw = sw::posix::UnicodeToBytes(
                reinterpret_cast<const UniChar*>(units.data()), units.size(), false);
            *bytes = QByteArray(raw.data(), static_cast<qsizetype>(raw.size()));
            return true;
        }
        default: {
            // Aliases and file specifications: their POSIX path.
            DescHolder ref;
            FSRef fsref;
            // FSRefMakePath writes a NUL-terminated path into this 4096-byte buffer; the resize
            // below cuts the buffer at that NUL.
            std::string path(4096, '\0');
            // The steps run in order and the first failure stops the chain: coerce to an FSRef,
            // copy it out, then make its path.
            if (AECoerceDesc(item, typeFSRef, &ref.desc) != noErr ||
                AEGetDescData(&ref.desc, &fsref, sizeof fsref) != noErr ||
                FSRefMakePath(&fsref, reinterpret_cast<UInt8*>(path.data()),
                              static_cast<UInt32>(path.size())) != noErr) {
                return false;
            }
            path.resize(std::strlen(path.c_str()));
            *bytes = QByteArray(path.data(), static_cast<qsizetype>(path.size()));
            return true;
        }
    }
}

bool ValidUtf8(const QByteArray& bytes) {
    std::u16string ignored;
    // The converted text is discarded; only whether the bytes decode matters.
    return Utf8ToUtf16(std::string_view(bytes.constData(), bytes.size()), &ignored);
}

// One element as D-Bus carries it: s when its bytes are UTF-8, else ay.
QVariant ElementValue(const AEDesc* item) {
    QByteArray bytes;
    if (!ElementBytes(item, &bytes)) {
        // Not a path any more (an alias whose item went away): its own bytes.
        const auto* data = static_cast<const char*>(AEGetDescDataPtr(item));
        // A null data pointer yields an empty byte array instead of reading a size from no data.
        return QByteArray(data, data != nullptr ? AEGetDescDataSize(item) : 0);
    }
    if (ValidUtf8(bytes)) return QString::fromUtf8(bytes);
    return bytes;
}

// A reply parameter of the form its row gives, as a D-Bus value; invalid
// when the reply does not carry it.
QVariant ReplyValue(const AppleEvent* reply, const FindReplyField& term) {
    // The field's type picks one of three shapes: SInt32, Boolean, or a list whose items are read
    // by itemType.
    if (term.type == typeSInt32) {
        SInt32 n = 0;
        if (AEGetParamPtr(reply, term.keyword, typeSInt32, nullptr, &n, sizeof n, nullptr) != noErr)
            return {};
        return QVariant(static_cast<int>(n));
    }
    if (term.type == typeBoolean) {
        Boolean b = 0;
        if (AEGetParamPtr(reply, term.keyword, typeBoolean, nullptr, &b, sizeof b, nullptr) !=
            noErr)
            return {};
        return QVariant(b != 0);
    }
    DescHolder list;
    if (AEGetParamDesc(reply, term.keyword, typeAEList, &list.desc) != noErr) return {};
    long count = 0;
    // If counting fails, count stays 0 and the result is an empty list, which is still a valid
    // QVariant, so the field is included.
    AECountItems(&list.desc, &count);
    QVariantList items;
    // Apple Event lists are indexed from 1.
    for (long i = 1; i <= count; ++i) {
        if (term.itemType == typeSInt32) {
            SInt32 n = 0;
            if (AEGetNthPtr(&list.desc, i, typeSInt32, nullptr, nullptr, &n, sizeof n, nullptr) ==
                noErr)
                items << static_cast<int>(n);
            continue;
        }
        DescHolder item;
        if (AEGetNthDesc(&list.desc, i, typeWildCard, nullptr, &item.desc) == noErr)
            items << ElementValue(&item.desc);
    }
    return items;
}

}  // namespace

// QVariantMap keeps its keys sorted and unique, so the parameters come out in key order with no
// duplicates.
std::vector<NamedParameter> ParametersFromDictionary(const QVariantMap& dictionary) {
    std::vector<NamedParameter> parameters;
    parameters.reserve(static_cast<std::size_t>(dictionary.size()));
    for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it)
        parameters.push_back({it.key().toStdString(), PlainValue(it.value())});
    return parameters;
}

bool BuildFindEvent(const QVariantMap& parameters, AppleEvent* event, QString* problem) {
    // Initialized first so that `event` is a null descriptor on every false return.
    AEInitializeDesc(event);
    if (findEventBuilder == nullptr) {
        *problem = QStringLiteral("this application builds no find events");
        return false;
    }
    const std::vector<NamedParameter> plain = ParametersFromDictionary(parameters);
    std::string sentence;
    // The builder writes its refusal into `sentence`, which becomes `problem`.
    if (findEventBuilder(plain, event, &sentence)) return true;
    *problem = QString::fromStdString(sentence);
    return false;
}

bool MatchesFromReply(const AppleEvent* reply, QVariantList* matches, OSErr* error,
                      QString* problem) {
    matches->clear();
    *error = noErr;
    SInt32 number = 0;
    // A missing error number, or 0, counts as success. For example, a reply with error number -43
    // sets *error to -43 and `problem` to "the find command failed with error -43".
    if (AEGetParamPtr(reply, keyErrorNumber, typeSInt32, nullptr, &number, sizeof number,
                      nullptr) == noErr &&
        number != 0) {
        *error = static_cast<OSErr>(number);
        *problem = QStringLiteral("the find command failed with error %1").arg(number);
        return false;
    }
    DescHolder list;
    const OSErr err = AEGetParamDesc(reply, keyDirectObject, typeAEList, &list.desc);
    // Success with `matches` left empty.
    if (err == errAEDescNotFound) return true;  // no locations could be searched: no matches
    if (err != noErr) {
        *error = err;
        *problem = QStringLiteral("the reply holds no list of matches (error %1)").arg(err);
        return false;
    }
    long count = 0;
    AECountItems(&list.desc, &count);
    matches->reserve(count);
    for (long i = 1; i <= count; ++i) {
        DescHolder item;
        // An element that cannot be read is skipped, so `matches` can hold fewer than count
        // entries.
        if (AEGetNthDesc(&list.desc, i, typeWildCard, nullptr, &item.desc) != noErr) continue;
        matches->append(ElementValue(&item.desc));
    }
    return true;
}

QVariantMap OutcomeFromReply(const AppleEvent* reply) {
    QVariantMap outcome;
    // Fields are read in table order; one the reply lacks yields an invalid QVariant and no key.
    for (const FindReplyField& term : findReplyFields) {
        const QVariant value = ReplyValue(reply, term);
        if (value.isValid()) outcome.insert(QString::fromUtf8(term.name), value);
    }
    return outcome;
}

QByteArray MatchBytes(const QVariant& match) {
    // A byte array (the ay form) is returned unchanged; anything else is taken as text and encoded
    // as UTF-8.
    if (match.metaType() == QMetaType::fromType<QByteArray>()) return match.toByteArray();
    return match.toString().toUtf8();
}

// Wraps raw element data in a descriptor so that it passes through the same ElementValue and
// MatchBytes steps as a reply's match; if the descriptor cannot be created, the result is an empty
// QByteArray.
QByteArray ElementMatchBytes(DescType type, const void* data, Size size) {
    DescHolder item;
    if (AECreateDesc(type, data, size, &item.desc) != noErr) return {};
    return MatchBytes(ElementValue(&item.desc));
}

namespace {
// Null until SetFindMatchRouting runs; MatchRouting hands it out as stored.
FindMatchRouting matchRouting = nullptr;
}  // namespace

FindMatchRouting MatchRouting() {
    return matchRouting;
}

}  // namespace swbus

void SetFindMatchRouting(void (*route)(FindMatchStream stream)) {
    swbus::matchRouting = route;
}

// Stores only the view; the caller's array must stay alive for as long as replies are read.
void SetFindReplyFields(std::span<const FindReplyField> fields) {
    swbus::findReplyFields = fields;
}

void SetFindEventBuilder(FindEventBuilder builder) {
    swbus::findEventBuilder = builder;
}
