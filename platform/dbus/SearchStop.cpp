/*
 * A worker thread, separate from the application's thread, hosts the Stop and Cancel object, a
 * watcher on the running caller's bus name and the Progress sender. The name of the running
 * caller, guarded by callerLock, is the state they share: SetRunningCaller writes it from the
 * application's thread, then waits while the worker changes which name the watcher follows and
 * starts or ends progress. Every stop path checks that name and posts Command-period while it
 * holds the lock. The expected order is StartSearchStopper once, then SetRunningCaller with a name
 * and then an empty name around each call, and StopSearchStopper at shutdown.
 */
#include "platform/dbus/SearchStop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QThread>
#include <cstdio>
#include <memory>

#include "platform/BusService.h"
#include "platform/Events.h"
#include "platform/dbus/SearchProgress.h"

namespace swbus {
namespace {

// Taken on the application's thread by SetRunningCaller and on the worker by Stop, Cancel and the
// watcher.
QMutex callerLock;
QString runningCaller;  // guarded by callerLock

bool StopIfRunning(const QString& caller) {
    const QMutexLocker lock(&callerLock);
    if (runningCaller.isEmpty() || caller != runningCaller) return false;
    // The lock is still held here, so SetRunningCaller cannot clear the name between the check and
    // the post.
    PostCommandPeriod();
    return true;
}

// Cancel: any caller may stop the running call, or only the one `caller`
// started when a name is given. The session bus is one user's: whoever can
// call can also press Stop in the window, so there is nobody to keep out.
bool CancelRunning(const QString& caller) {
    const QMutexLocker lock(&callerLock);
    if (runningCaller.isEmpty()) return false;
    // For example, with ":1.42" running, Cancel(":1.7") returns false, while Cancel(":1.42") and
    // Cancel("") both stop the search.
    if (!caller.isEmpty() && caller != runningCaller) return false;
    PostCommandPeriod();
    return true;
}

// Lives in the worker thread, so its calls are delivered there even while
// the application's thread is busy searching.
class StopObject final : public QDBusVirtualObject {
  public:
    QString introspect(const QString&) const override {
        return QStringLiteral(
            "  <interface name=\"org.seekwright.Seekwright1\">\n"
            "    <method name=\"Stop\"/>\n"
            "    <method name=\"Cancel\">\n"
            "      <arg name=\"caller\" type=\"s\" direction=\"in\"/>\n"
            "      <arg name=\"stopped\" type=\"b\" direction=\"out\"/>\n"
            "    </method>\n"
            "    <signal name=\"Progress\">\n"
            "      <arg name=\"folders_scanned\" type=\"u\"/>\n"
            "      <arg name=\"files_scanned\" type=\"u\"/>\n"
            "      <arg name=\"matched\" type=\"u\"/>\n"
            "      <arg name=\"folder\" type=\"s\"/>\n"
            "    </signal>\n"
            "  </interface>\n");
    }

    // Anything that is not a method call returns false and is left to the connection; every method
    // call is answered here and returns true.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage) return false;
        if (message.member() == QLatin1String("Cancel")) {
            HandleCancel(message, connection);
            return true;
        }
        if (message.member() != QLatin1String("Stop")) {
            if (message.isReplyRequired())
                connection.send(
                    message.createErrorReply(QDBusError::UnknownMethod,
                                             QStringLiteral("no method %1").arg(message.member())));
            return true;
        }
        // Only the caller whose search runs can stop it; anyone else's Stop
        // is answered and changes nothing.
        StopIfRunning(message.service());
        // The empty reply goes out whether or not anything was stopped.
        if (message.isReplyRequired()) connection.send(message.createReply());
        return true;
    }

  private:
    static void HandleCancel(const QDBusMessage& message, const QDBusConnection& connection) {
        // The signature must be exactly "s"; no arguments or extra arguments get InvalidArgs.
        if (message.signature() != QLatin1String("s")) {
            if (message.isReplyRequired())
                connection.send(message.createErrorReply(
                    QDBusError::InvalidArgs,
                    QStringLiteral("expected the caller whose search to cancel (s; empty: any)")));
            return;
        }
        const bool stopped = CancelRunning(message.arguments().at(0).toString());
        if (message.isReplyRequired()) connection.send(message.createReply(QVariant(stopped)));
    }
};

struct Stopper {
    QThread thread;
    std::unique_ptr<StopObject> object;
    std::unique_ptr<QDBusServiceWatcher> watcher;
    std::unique_ptr<ProgressSignal> progress;
};
// Null until StartSearchStopper succeeds; when set, the thread is running and the object is
// registered.
std::unique_ptr<Stopper> stopper;

}  // namespace

bool StartSearchStopper() {
    // A second start is a no-op that reports success.
    if (stopper) return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    auto s = std::make_unique<Stopper>();
    s->object = std::make_unique<StopObject>();
    s->watcher = std::make_unique<QDBusServiceWatcher>();
    s->watcher->setConnection(bus);
    s->watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    // The watcher is the context object, so once it has moved, this slot runs on the worker
    // thread.
    QObject::connect(s->watcher.get(), &QDBusServiceWatcher::serviceUnregistered, s->watcher.get(),
                     [](const QString& name) {
                         if (StopIfRunning(name))
                             std::fprintf(stderr,
                                          "seekwright: the caller %s left the bus; its "
                                          "search stops\n",
                                          name.toUtf8().constData());
                     });
    s->progress = std::make_unique<ProgressSignal>(bus);
    // Created on the calling thread, then moved before the thread starts, so their events and
    // slots run on the worker.
    s->object->moveToThread(&s->thread);
    s->watcher->moveToThread(&s->thread);
    s->progress->moveToThread(&s->thread);
    s->thread.start();
    if (!bus.registerVirtualObject(QString::fromLatin1(kSearchObjectPath), s->object.get(),
                                   QDBusConnection::SingleNode)) {
        // On failure the thread is stopped and `s` is destroyed on return, leaving `stopper` null.
        s->thread.quit();
        s->thread.wait();
        return false;
    }
    stopper = std::move(s);
    return true;
}

void StopSearchStopper() {
    if (!stopper) return;
    // Clearing the caller first ends progress with its last signal while the worker can still send
    // it.
    SetRunningCaller(QString());
    QDBusConnection::sessionBus().unregisterObject(QString::fromLatin1(kSearchObjectPath));
    stopper->thread.quit();
    stopper->thread.wait();
    stopper.reset();
}

void SetRunningCaller(const QString& caller) {
    {
        const QMutexLocker lock(&callerLock);
        runningCaller = caller;
    }
    if (!stopper) return;
    // The watcher belongs to the worker: change what it watches there.
    QDBusServiceWatcher* watcher = stopper->watcher.get();
    ProgressSignal* progress = stopper->progress.get();
    // BlockingQueuedConnection makes this call wait until the worker has retargeted the watcher
    // and begun or ended progress. As with any blocking queued call, calling it from the worker
    // thread itself would deadlock.
    QMetaObject::invokeMethod(
        watcher,
        [watcher, progress, caller] {
            // An empty name leaves the watcher following no service.
            watcher->setWatchedServices(caller.isEmpty() ? QStringList() : QStringList{caller});
            if (caller.isEmpty()) {
                progress->End();
            } else {
                progress->Begin();
            }
        },
        Qt::BlockingQueuedConnection);
}

}  // namespace swbus
