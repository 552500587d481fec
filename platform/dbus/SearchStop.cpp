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

namespace swbus {
namespace {

QMutex callerLock;
QString runningCaller;  // guarded by callerLock

bool StopIfRunning(const QString& caller) {
    const QMutexLocker lock(&callerLock);
    if (runningCaller.isEmpty() || caller != runningCaller) return false;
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
            "  </interface>\n");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage) return false;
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
        if (message.isReplyRequired()) connection.send(message.createReply());
        return true;
    }
};

struct Stopper {
    QThread thread;
    std::unique_ptr<StopObject> object;
    std::unique_ptr<QDBusServiceWatcher> watcher;
};
std::unique_ptr<Stopper> stopper;

}  // namespace

bool StartSearchStopper() {
    if (stopper) return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    auto s = std::make_unique<Stopper>();
    s->object = std::make_unique<StopObject>();
    s->watcher = std::make_unique<QDBusServiceWatcher>();
    s->watcher->setConnection(bus);
    s->watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(s->watcher.get(), &QDBusServiceWatcher::serviceUnregistered, s->watcher.get(),
                     [](const QString& name) {
                         if (StopIfRunning(name))
                             std::fprintf(stderr,
                                          "seekwright: the caller %s left the bus; its "
                                          "search stops\n",
                                          name.toUtf8().constData());
                     });
    s->object->moveToThread(&s->thread);
    s->watcher->moveToThread(&s->thread);
    s->thread.start();
    if (!bus.registerVirtualObject(QString::fromLatin1(kSearchObjectPath), s->object.get(),
                                   QDBusConnection::SingleNode)) {
        s->thread.quit();
        s->thread.wait();
        return false;
    }
    stopper = std::move(s);
    return true;
}

void StopSearchStopper() {
    if (!stopper) return;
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
    QMetaObject::invokeMethod(
        watcher,
        [watcher, caller] {
            watcher->setWatchedServices(caller.isEmpty() ? QStringList() : QStringList{caller});
        },
        Qt::BlockingQueuedConnection);
}

}  // namespace swbus
