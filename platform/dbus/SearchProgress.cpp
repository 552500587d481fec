#include "platform/dbus/SearchProgress.h"

#include <QDBusMessage>
#include <QMutex>
#include <algorithm>
#include <atomic>

#include "platform/BusService.h"
#include "platform/dbus/SearchStop.h"

namespace {

// Written by the search on the application's thread, read by the worker.
std::atomic<quint32> foldersScanned{0};
std::atomic<quint32> filesScanned{0};
std::atomic<quint32> itemsMatched{0};
std::atomic<bool> published{false};
// Set by the worker after each signal: the next publication copies the
// folder, so the search copies a path a few times a second, not per entry.
std::atomic<bool> folderWanted{true};
QMutex folderLock;
QString folder;  // guarded by folderLock

quint32 Count(SInt32 value) {
    return value > 0 ? static_cast<quint32>(value) : 0;
}

}  // namespace

void PublishSearchProgress(CFStringRef folderPath, SInt32 folders, SInt32 files, SInt32 matched) {
    foldersScanned.store(Count(folders), std::memory_order_relaxed);
    filesScanned.store(Count(files), std::memory_order_relaxed);
    itemsMatched.store(Count(matched), std::memory_order_relaxed);
    published.store(true, std::memory_order_relaxed);
    if (folderPath == nullptr || !folderWanted.load(std::memory_order_relaxed)) return;
    folderWanted.store(false, std::memory_order_relaxed);
    const CFIndex length = CFStringGetLength(folderPath);
    QString copy(static_cast<qsizetype>(length), Qt::Uninitialized);
    CFStringGetCharacters(folderPath, CFRangeMake(0, length),
                          reinterpret_cast<UniChar*>(copy.data()));
    const QMutexLocker lock(&folderLock);
    folder = std::move(copy);
}

namespace swbus {

ProgressSignal::ProgressSignal(const QDBusConnection& connection)
    : connection_(connection), timer_(this) {
    timer_.setInterval(kProgressIntervalMs);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { SendIfChanged(); });
}

void ProgressSignal::Begin() {
    foldersScanned.store(0, std::memory_order_relaxed);
    filesScanned.store(0, std::memory_order_relaxed);
    itemsMatched.store(0, std::memory_order_relaxed);
    published.store(false, std::memory_order_relaxed);
    folderWanted.store(true, std::memory_order_relaxed);
    {
        const QMutexLocker lock(&folderLock);
        folder.clear();
    }
    sentOnce_ = false;
    timer_.start();
}

void ProgressSignal::End() {
    timer_.stop();
    SendIfChanged();
}

void ProgressSignal::SendIfChanged() {
    if (!published.load(std::memory_order_relaxed)) return;
    const quint32 counts[3] = {foldersScanned.load(std::memory_order_relaxed),
                               filesScanned.load(std::memory_order_relaxed),
                               itemsMatched.load(std::memory_order_relaxed)};
    QString where;
    {
        // A deep copy: the two threads never share a string's data, so
        // neither frees what the other still counts.
        const QMutexLocker lock(&folderLock);
        where = QString(folder.constData(), folder.size());
    }
    folderWanted.store(true, std::memory_order_relaxed);
    if (sentOnce_ && where == sentFolder_ && std::equal(counts, counts + 3, sent_)) return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kSearchObjectPath),
                                                     QString::fromLatin1(kSeekwrightInterface),
                                                     QStringLiteral("Progress"));
    signal << counts[0] << counts[1] << counts[2] << where;
    connection_.send(signal);
    std::copy(counts, counts + 3, sent_);
    sentFolder_ = where;
    sentOnce_ = true;
}

}  // namespace swbus
