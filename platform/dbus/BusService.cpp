/*
 * Publishes the application's object on the session bus and answers its calls. The object answers
 * introspection, the read-only Version property and org.freedesktop.Application, as well as
 * methods that carry either a flattened Apple event or a find request given as a dictionary.
 * StartBusService needs an existing QCoreApplication. It registers the alert types, then the
 * object, then claims the bus name, and undoes the object if the name is taken. Calls are handled
 * one at a time: one that arrives during a handler is queued and replayed from the event loop.
 * Each dispatch is bracketed by SetRunningCaller and the observer's begin and end hooks. The end
 * hook yields the alerts and whether any location could be searched.
 */
#include "platform/BusService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <deque>
#include <memory>

#include "platform/AppleEvents.h"
#include "platform/EventLoop.h"
#include "platform/dbus/BusDispatch.h"
#include "platform/dbus/FindRequest.h"
#include "platform/dbus/SealedFile.h"
#include "platform/dbus/SearchStop.h"
#include "platform/dbus/StreamFile.h"

// One alert as it travels in the outcome: (kind, text, explanation).
struct AlertEntry {
    // The fields go on the bus in this order as one (sss) structure, so reordering them changes
    // the wire format.
    QString kind;
    QString text;
    QString explanation;
};
// Lets QVariant hold the type; the qDBusRegisterMetaType calls in StartBusService give it its bus
// signature.
Q_DECLARE_METATYPE(AlertEntry)
QDBusArgument& operator<<(QDBusArgument& argument, const AlertEntry& alert);
const QDBusArgument& operator>>(const QDBusArgument& argument, AlertEntry& alert);

// A list of these therefore marshals as a(sss).
QDBusArgument& operator<<(QDBusArgument& argument, const AlertEntry& alert) {
    argument.beginStructure();
    argument << alert.kind << alert.text << alert.explanation;
    argument.endStructure();
    return argument;
}
// Reads in the same order the writer uses; the two must change together.
const QDBusArgument& operator>>(const QDBusArgument& argument, AlertEntry& alert) {
    argument.beginStructure();
    argument >> alert.kind >> alert.text >> alert.explanation;
    argument.endStructure();
    return argument;
}

namespace {

// Both hooks stay null until SetBusCallObserver. Until then BeginCall does nothing and EndCall
// returns a default-constructed report.
BusCallObserver callObserver{nullptr, nullptr};

void BeginCall() {
    if (callObserver.begin != nullptr) callObserver.begin();
}
BusCallReport EndCall() {
    return callObserver.end != nullptr ? callObserver.end() : BusCallReport{};
}

// Copies each std::string field into a QString so the list can travel as a(sss) under the
// outcome's "alerts" key.
QVariant AlertList(const std::vector<BusAlert>& alerts) {
    QList<AlertEntry> list;
    for (const BusAlert& alert : alerts)
        list.push_back({QString::fromStdString(alert.kind), QString::fromStdString(alert.text),
                        QString::fromStdString(alert.explanation)});
    return QVariant::fromValue(list);
}

// The alerts as one sentence for an error reply: "stop: text (explanation); ...".
QString AlertSentence(const std::vector<BusAlert>& alerts) {
    // Example: kind "stop" with text "x" gives "stop: x"; adding explanation "y" gives "stop: x
    // (y)". The parts are joined with "; ".
    QStringList parts;
    for (const BusAlert& alert : alerts) {
        QString part = QString::fromStdString(alert.kind + ": " + alert.text);
        if (!alert.explanation.empty())
            part += QStringLiteral(" (%1)").arg(QString::fromStdString(alert.explanation));
        parts.push_back(part);
    }
    return parts.join(QStringLiteral("; "));
}

// Below the bus's 64 MiB array limit with room for the message around it.
constexpr qint64 kInlineReplyLimit = 48ll * 1024 * 1024;
// An incoming flattened event larger than this is refused rather than parsed.
constexpr qint64 kEventSizeLimit = 64ll * 1024 * 1024;

// Compared both with a call's interface and with the interface name given to Properties.Get and
// GetAll.
const QString kInterface = QString::fromLatin1(kSeekwrightInterface);
const QString kApplicationInterface = QStringLiteral("org.freedesktop.Application");
// Error() appends a short name such as "CorruptEvent"; the client's ErrorFromBus recognises these
// by their suffix.
const QString kErrorPrefix = QStringLiteral("org.seekwright.Seekwright1.Error.");

// The interfaces this object implements, without the node wrapper. The methods and signatures must
// agree with what Handle accepts and the replies it builds.
const char kIntrospection[] = R"(  <interface name="org.seekwright.Seekwright1">
    <method name="SendAppleEvent">
      <arg name="event" type="ay" direction="in"/>
      <arg name="reply" type="ay" direction="out"/>
    </method>
    <method name="SendAppleEventFd">
      <arg name="event" type="ay" direction="in"/>
      <arg name="reply" type="h" direction="out"/>
    </method>
    <method name="Find">
      <arg name="parameters" type="a{sv}" direction="in"/>
      <arg name="matches" type="av" direction="out"/>
      <arg name="outcome" type="a{sv}" direction="out"/>
    </method>
    <method name="FindFd">
      <arg name="parameters" type="a{sv}" direction="in"/>
      <arg name="count" type="u" direction="out"/>
      <arg name="matches" type="h" direction="out"/>
      <arg name="outcome" type="a{sv}" direction="out"/>
    </method>
    <method name="FindToFd">
      <arg name="parameters" type="a{sv}" direction="in"/>
      <arg name="matches" type="h" direction="in"/>
      <arg name="count" type="u" direction="out"/>
      <arg name="outcome" type="a{sv}" direction="out"/>
    </method>
    <property name="Version" type="s" access="read"/>
  </interface>
  <interface name="org.freedesktop.Application">
    <method name="Activate">
      <arg name="platform_data" type="a{sv}" direction="in"/>
    </method>
    <method name="Open">
      <arg name="uris" type="as" direction="in"/>
      <arg name="platform_data" type="a{sv}" direction="in"/>
    </method>
    <method name="ActivateAction">
      <arg name="action_name" type="s" direction="in"/>
      <arg name="parameter" type="av" direction="in"/>
      <arg name="platform_data" type="a{sv}" direction="in"/>
    </method>
  </interface>
)";

// Wraps the fragment in a full node, adding the standard Introspectable and Properties interfaces
// that Handle also answers.
QString IntrospectionDocument() {
    return QStringLiteral(
               "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n") +
           QString::fromLatin1(kIntrospection) +
           QStringLiteral(
               "  <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
               "    <method name=\"Introspect\">\n"
               "      <arg name=\"xml_data\" type=\"s\" direction=\"out\"/>\n"
               "    </method>\n  </interface>\n"
               "  <interface name=\"org.freedesktop.DBus.Properties\">\n"
               "    <method name=\"Get\">\n"
               "      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
               "      <arg name=\"property_name\" type=\"s\" direction=\"in\"/>\n"
               "      <arg name=\"value\" type=\"v\" direction=\"out\"/>\n"
               "    </method>\n"
               "    <method name=\"GetAll\">\n"
               "      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
               "      <arg name=\"properties\" type=\"a{sv}\" direction=\"out\"/>\n"
               "    </method>\n  </interface>\n</node>\n");
}

// Registered as a single node, so every message addressed to the object path comes to
// handleMessage.
class SeekwrightObject final : public QDBusVirtualObject {
  public:
    // Returns only the interface fragment; an explicit Introspect call gets the full document from
    // Handle instead.
    QString introspect(const QString&) const override {
        return QString::fromLatin1(kIntrospection);
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Signals and replies are declined by returning false; only method calls are taken.
        if (message.type() != QDBusMessage::MethodCallMessage) return false;
        // A call that arrives while a handler runs (a modal alert lets the bus
        // in) waits: the handlers share the application's records.
        if (depth_ > 0) {
            // Returning true claims the message now; its answer is sent when DrainPending replays
            // it.
            pending_.push_back(message);
            return true;
        }
        // depth_ is nonzero exactly while Handle runs, so any message that re-enters during that
        // time is queued.
        ++depth_;
        Handle(message, connection);
        --depth_;
        // A zero-delay timer rather than a direct call, so the queued message runs after this
        // stack has unwound. Each replay reaches this line again while the queue is non-empty, one
        // message per shot.
        if (!pending_.empty()) QTimer::singleShot(0, [this] { DrainPending(); });
        return true;
    }

  private:
    void DrainPending() {
        // Guards against firing while another handler has been entered in the meantime.
        if (depth_ > 0 || pending_.empty()) return;
        const QDBusMessage next = pending_.front();
        pending_.pop_front();
        // Uses the session bus, the only connection StartBusService registers the object on.
        handleMessage(next, QDBusConnection::sessionBus());
    }

    static void Reply(const QDBusMessage& message, const QDBusConnection& connection,
                      const QDBusMessage& reply) {
        // A caller that asked for no reply gets nothing, not even an error.
        if (message.isReplyRequired()) connection.send(reply);
    }

    // An error of the bus's own kinds (unknown method, invalid arguments, ...).
    static void BusError(const QDBusMessage& message, const QDBusConnection& connection,
                         QDBusError::ErrorType type, const QString& text) {
        Reply(message, connection, message.createErrorReply(type, text));
    }

    // An error named under our interface ("...Error.<name>").
    static void Error(const QDBusMessage& message, const QDBusConnection& connection,
                      const char* name, const QString& text) {
        Reply(message, connection,
              message.createErrorReply(kErrorPrefix + QString::fromLatin1(name), text));
    }

    // The standard interfaces are checked first. An empty interface counts as ours, because a
    // D-Bus call may omit it.
    void Handle(const QDBusMessage& message, const QDBusConnection& connection) {
        const QString interface = message.interface();
        const QString member = message.member();
        if (interface == QLatin1String("org.freedesktop.DBus.Introspectable") &&
            member == QLatin1String("Introspect")) {
            Reply(message, connection, message.createReply(QVariant(IntrospectionDocument())));
        } else if (interface == QLatin1String("org.freedesktop.DBus.Properties")) {
            HandleProperties(message, connection);
        } else if (interface == kApplicationInterface) {
            HandleApplication(message, connection);
        } else if (interface.isEmpty() || interface == kInterface) {
            if (member == QLatin1String("SendAppleEvent") ||
                member == QLatin1String("SendAppleEventFd")) {
                // The "Fd" member returns the reply as a file descriptor instead of a byte array.
                HandleAppleEvent(message, connection, member.endsWith(QLatin1String("Fd")));
            } else if (member == QLatin1String("Find")) {
                HandleFind(message, connection, MatchesGo::kInline);
            } else if (member == QLatin1String("FindFd")) {
                HandleFind(message, connection, MatchesGo::kSealedFile);
            } else if (member == QLatin1String("FindToFd")) {
                HandleFind(message, connection, MatchesGo::kCallersFile);
            } else {
                BusError(message, connection, QDBusError::UnknownMethod,
                         QStringLiteral("no method %1").arg(member));
            }
        } else {
            BusError(message, connection, QDBusError::UnknownInterface,
                     QStringLiteral("no interface %1").arg(interface));
        }
    }

    void HandleAppleEvent(const QDBusMessage& message, const QDBusConnection& connection,
                          bool asFile) {
        // Exactly one byte-array argument is accepted.
        if (message.signature() != QLatin1String("ay")) {
            BusError(message, connection, QDBusError::InvalidArgs,
                     QStringLiteral("expected one byte array (ay)"));
            return;
        }
        const QByteArray flat = message.arguments().at(0).toByteArray();
        // Checked before parsing. A 64 MiB + 1 byte event is refused as EventTooLarge, which the
        // client turns into memFullErr.
        if (flat.size() > kEventSizeLimit) {
            Error(message, connection, "EventTooLarge", QStringLiteral("the event is too large"));
            return;
        }
        QByteArray reply;
        QString problem;
        // Without a wanted reply, the handler is given no reply descriptor and nothing is
        // flattened.
        const bool wantReply = message.isReplyRequired();
        // The caller's bus name is set only for the dispatch and cleared before the result is
        // examined, so it is also cleared on failure.
        swbus::SetRunningCaller(message.service());
        BeginCall();
        const bool dispatched = swbus::DispatchFlattenedEvent(flat, wantReply, &reply, &problem);
        (void)EndCall();  // the event's reply has no room for them: they stay in the log
        swbus::SetRunningCaller(QString());
        if (!dispatched) {
            // Unreadable bytes or a non-event descriptor; the client maps this to
            // errAECorruptData.
            Error(message, connection, "CorruptEvent", problem);
            return;
        }
        if (!wantReply) return;
        if (asFile) {
            // The reply goes in a sealed memory file. The client reads it whole, up to its own 8
            // GiB limit, so size is not checked here.
            QDBusUnixFileDescriptor file =
                swbus::SealedMemoryFile("seekwright-reply", reply.constData(), reply.size());
            if (!file.isValid()) {
                Error(message, connection, "Failed",
                      QStringLiteral("could not make a memory file for the reply"));
                return;
            }
            Reply(message, connection, message.createReply(QVariant::fromValue(file)));
        } else if (reply.size() > kInlineReplyLimit) {
            Error(message, connection, "ReplyTooLarge",
                  QStringLiteral("the reply has %1 bytes, more than one message carries; "
                                 "call SendAppleEventFd")
                      .arg(reply.size()));
        } else {
            Reply(message, connection, message.createReply(QVariant(reply)));
        }
    }

    // Where Find's matches go: in the reply, in a sealed memory file the
    // reply carries, or into the file descriptor the caller passed.
    enum class MatchesGo { kInline, kSealedFile, kCallersFile };

    // FindToFd's matches on their way to the caller's descriptor as they are
    // found: gathered up to 64 KiB, or a tenth of a second, per write.
    struct MatchesToDescriptor {
        // Stays -1 unless the call is FindToFd.
        int fd = -1;
        // Counts every match appended, both the streamed ones and those from the reply that are
        // written at the end.
        uint count = 0;
        // Sticky: after one failed write, Flush writes nothing more and keeps returning false.
        // `problem` keeps the first failure's text.
        bool failed = false;
        QString problem;
        QByteArray pending;
        std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();

        // Sends everything pending in one write, then empties the buffer and restarts the 100 ms
        // clock.
        bool Flush() {
            if (failed) return false;
            if (!pending.isEmpty() &&
                !swbus::WriteAllToDescriptor(fd, pending.constData(), pending.size(), &problem))
                failed = true;
            pending.clear();
            since = std::chrono::steady_clock::now();
            return !failed;
        }
        // Each match is stored as its bytes plus a NUL terminator. Example: with 100-byte matches
        // (101 with the NUL), the 649th brings the buffer to 65549 bytes, at least 64 KiB, so it
        // is written, unless 100 ms passed first. Returns false once a write has failed.
        static bool Take(void* context, DescType type, const void* data, Size size) {
            auto& to = *static_cast<MatchesToDescriptor*>(context);
            to.pending += swbus::ElementMatchBytes(type, data, size);
            to.pending += '\0';
            ++to.count;
            constexpr qsizetype kChunk = 64 * 1024;
            if (to.pending.size() >= kChunk ||
                std::chrono::steady_clock::now() - to.since > std::chrono::milliseconds(100))
                return to.Flush();
            return true;
        }
    };

    void HandleFind(const QDBusMessage& message, const QDBusConnection& connection,
                    MatchesGo where) {
        const bool toCallers = where == MatchesGo::kCallersFile;
        // FindToFd also needs the descriptor as a second argument; the other two take the
        // dictionary alone.
        if (message.signature() != QLatin1String(toCallers ? "a{sv}h" : "a{sv}")) {
            BusError(message, connection, QDBusError::InvalidArgs,
                     toCallers ? QStringLiteral("expected a dictionary of parameters and a file "
                                                "descriptor for the matches (a{sv}h)")
                               : QStringLiteral("expected a dictionary of parameters (a{sv})"));
            return;
        }
        // The dictionary arrives as a QDBusArgument and has to be demarshalled explicitly.
        const QVariantMap parameters =
            qdbus_cast<QVariantMap>(message.arguments().at(0).value<QDBusArgument>());
        QVariantList matches;
        QVariantMap outcome;
        QString problem;
        // The caller's descriptor takes each match as it is found, where the
        // application routes them; else they are written below, at the end.
        MatchesToDescriptor streamed;
        if (toCallers)
            streamed.fd =
                message.arguments().at(1).value<QDBusUnixFileDescriptor>().fileDescriptor();
        // With no routing available, FindToFd's matches stay in the reply and are all written
        // after the search.
        const swbus::FindMatchRouting route = toCallers ? swbus::MatchRouting() : nullptr;
        // Installed before RunFind and removed right after it, so matches are only routed to this
        // call's descriptor while it runs.
        if (route != nullptr) route({MatchesToDescriptor::Take, &streamed});
        swbus::SetRunningCaller(message.service());
        BeginCall();
        const swbus::FindOutcome result = swbus::RunFind(parameters, &matches, &outcome, &problem);
        const BusCallReport report = EndCall();
        if (route != nullptr) {
            route({nullptr, nullptr});
            // Writes what the last 100 ms left over. A failure here is reported by the second
            // Flush below, because `failed` is sticky.
            streamed.Flush();
        }
        swbus::SetRunningCaller(QString());
        // Failures are checked in order: bad parameters, then a failed search, then nothing
        // searched.
        if (result == swbus::FindOutcome::kBadParameters) {
            Error(message, connection, "BadParameter", problem);
            return;
        }
        if (result == swbus::FindOutcome::kFailed) {
            // Example: problem "p" with one alert of kind "stop" and text "x" becomes "p: stop:
            // x".
            if (!report.alerts.empty())
                problem += QStringLiteral(": ") + AlertSentence(report.alerts);
            Error(message, connection, "Failed", problem);
            return;
        }
        // Even a successful search is an error when not one location could be searched.
        if (report.noLocationSearched) {
            Error(message, connection, "NothingSearched",
                  QStringLiteral("no location could be searched: %1")
                      .arg(AlertSentence(report.alerts)));
            return;
        }
        // Alerts are added only on success; error replies carry them inside their text instead.
        outcome.insert(QStringLiteral("alerts"), AlertList(report.alerts));
        if (toCallers) {
            // Matches the search kept in its reply (none were routed) go the
            // same way, now.
            for (const QVariant& match : matches) {
                // Uses the same NUL-terminated layout as the streamed matches, so the reader sees
                // one format.
                streamed.pending += swbus::MatchBytes(match);
                streamed.pending += '\0';
                ++streamed.count;
            }
            if (!streamed.Flush()) {
                Error(message, connection, "Failed", streamed.problem);
                return;
            }
            QDBusMessage reply = message.createReply();
            // The matches themselves are not in the reply; the caller already holds them on its
            // descriptor.
            reply << QVariant::fromValue(streamed.count) << QVariant(outcome);
            Reply(message, connection, reply);
            return;
        }
        if (where == MatchesGo::kSealedFile) {
            QByteArray bytes;
            // All matches go into one buffer, each NUL-terminated; the count travels beside the
            // file.
            for (const QVariant& match : matches) {
                bytes += swbus::MatchBytes(match);
                bytes += '\0';
            }
            QDBusUnixFileDescriptor file =
                swbus::SealedMemoryFile("seekwright-matches", bytes.constData(), bytes.size());
            if (!file.isValid()) {
                Error(message, connection, "Failed",
                      QStringLiteral("could not make a memory file for the matches"));
                return;
            }
            QDBusMessage reply = message.createReply();
            reply << QVariant::fromValue(static_cast<uint>(matches.size()))
                  << QVariant::fromValue(file) << QVariant(outcome);
            Reply(message, connection, reply);
            return;
        }
        qint64 size = 0;
        // Estimates the inline size at each match's bytes plus 16. Example: 500,000 matches of 90
        // bytes come to 53,000,000 bytes, above the 48 MiB limit (50,331,648), so the caller is
        // told to use FindFd.
        for (const QVariant& match : matches) size += swbus::MatchBytes(match).size() + 16;
        if (size > kInlineReplyLimit) {
            Error(message, connection, "ReplyTooLarge",
                  QStringLiteral("%1 matches are more than one message carries; call FindFd")
                      .arg(matches.size()));
            return;
        }
        // Matches first as av, then the outcome, as the introspection declares.
        QDBusMessage reply = message.createReply(QVariant(matches));
        reply << QVariant(outcome);
        Reply(message, connection, reply);
    }

    void HandleApplication(const QDBusMessage& message, const QDBusConnection& connection) {
        const QString member = message.member();
        if (member == QLatin1String("Activate")) {
            // Like the open-application event: nothing to do.
            Reply(message, connection, message.createReply());
        } else if (member == QLatin1String("Open")) {
            BusError(message, connection, QDBusError::NotSupported,
                     QStringLiteral("Seekwright opens no documents"));
        } else if (member == QLatin1String("ActivateAction")) {
            // Checked before the arguments are read, so at(0) is a string.
            if (message.signature() != QLatin1String("sava{sv}")) {
                BusError(message, connection, QDBusError::InvalidArgs,
                         QStringLiteral("ActivateAction takes (sava{sv}), not (%1)")
                             .arg(message.signature()));
                return;
            }
            const QString action = message.arguments().at(0).toString();
            // Only "about" and "quit" set a command; anything else leaves 0 and is refused.
            UInt32 command = 0;
            if (action == QLatin1String("about")) command = kHICommandAbout;
            if (action == QLatin1String("quit")) command = kHICommandQuit;
            if (command == 0) {
                BusError(message, connection, QDBusError::InvalidArgs,
                         QStringLiteral("no action '%1'").arg(action));
                return;
            }
            // The reply goes out before the command runs, so that a quit still lets the caller get
            // its answer.
            Reply(message, connection, message.createReply());
            // As if chosen from the menu, once the caller has its answer.
            QTimer::singleShot(0, [command] {
                HICommand hi{0, command, {nullptr, 0}};
                ProcessHICommand(&hi);
            });
        } else {
            BusError(message, connection, QDBusError::UnknownMethod,
                     QStringLiteral("no method %1").arg(member));
        }
    }

    void HandleProperties(const QDBusMessage& message, const QDBusConnection& connection) {
        const QString member = message.member();
        const QVariantList args = message.arguments();
        // True when the first argument names this object's own interface.
        const bool ours = !args.isEmpty() && args.at(0).toString() == kInterface;
        if (member == QLatin1String("Get") && args.size() == 2 && ours &&
            args.at(1).toString() == QLatin1String("Version")) {
            Reply(message, connection,
                  message.createReply(QVariant::fromValue(QDBusVariant(swbus::VersionText()))));
        } else if (member == QLatin1String("GetAll") && args.size() == 1) {
            QVariantMap all;
            // GetAll for any other interface gets an empty dictionary, not an error.
            if (ours) all.insert(QStringLiteral("Version"), swbus::VersionText());
            Reply(message, connection, message.createReply(QVariant(all)));
        } else {
            // Any other call here, including Set, a Get for another property or interface, or a
            // wrong argument count, gets InvalidArgs.
            BusError(message, connection, QDBusError::InvalidArgs,
                     QStringLiteral("no such property"));
        }
    }

    // Handlers now running; only 0 or 1 can be seen, because re-entry is queued.
    int depth_ = 0;
    // Calls that arrived during a handler, in arrival order.
    std::deque<QDBusMessage> pending_;
};

// Owns the object. registerVirtualObject holds only a raw pointer, so the object is reset only
// after it has been unregistered.
std::unique_ptr<SeekwrightObject> busObject;

}  // namespace

// Copied as is; either hook may be null.
void SetBusCallObserver(BusCallObserver observer) {
    callObserver = observer;
}

BusServiceStatus StartBusService() {
    // Without an application object the bus cannot be used, so it fails before touching the bus.
    if (QCoreApplication::instance() == nullptr) return BusServiceStatus::kRegisterFailed;
    // Registered before any reply can carry alerts.
    qDBusRegisterMetaType<AlertEntry>();
    qDBusRegisterMetaType<QList<AlertEntry>>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return BusServiceStatus::kNoSessionBus;
    busObject = std::make_unique<SeekwrightObject>();
    // The object is registered before the name is claimed, so a call sent to the name always finds
    // the object.
    if (!bus.registerVirtualObject(QString::fromLatin1(kSeekwrightObjectPath), busObject.get(),
                                   QDBusConnection::SingleNode)) {
        busObject.reset();
        return BusServiceStatus::kRegisterFailed;
    }
    QDBusConnectionInterface* daemon = bus.interface();
    // DontQueueService fails at once if another process holds the name instead of waiting in line
    // for it. DontAllowReplacement refuses to hand the name over later.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        daemon->registerService(QString::fromLatin1(kSeekwrightBusName),
                                QDBusConnectionInterface::DontQueueService,
                                QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        // Undoes the object registration so that a failed start leaves nothing on the bus.
        bus.unregisterObject(QString::fromLatin1(kSeekwrightObjectPath));
        busObject.reset();
        return BusServiceStatus::kNameTaken;
    }
    // A caller's pipe whose reader went away (FindToFd) is an error to
    // report, not a reason to end the application.
    std::signal(SIGPIPE, SIG_IGN);
    // Without it a search still runs; only stopping it from the caller is lost.
    (void)swbus::StartSearchStopper();
    return BusServiceStatus::kRunning;
}

void StopBusService() {
    // Does nothing if the service never started or failed to start.
    if (!busObject) return;
    swbus::StopSearchStopper();
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The name is released before the object goes away, and the object is destroyed last, after it
    // is unregistered.
    bus.unregisterService(QString::fromLatin1(kSeekwrightBusName));
    bus.unregisterObject(QString::fromLatin1(kSeekwrightObjectPath));
    busObject.reset();
}
