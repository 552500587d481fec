// The Progress signal of the search object: the worker thread of
// SearchStop.h sends the counts PublishSearchProgress (platform/BusService.h)
// stored, a few times a second while a bus caller's search runs.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QTimer>

namespace swbus {

// Milliseconds between two signals at most; a signal goes only when a count
// or the folder changed.
inline constexpr int kProgressIntervalMs = 250;

// Lives in the worker thread; Begin and End are invoked there.
class ProgressSignal final : public QObject {
  public:
    explicit ProgressSignal(const QDBusConnection& connection);
    // A call starts: counts from zero, signals while it runs.
    void Begin();
    // The call ended: one last signal with the final counts, if its search
    // published any, then quiet.
    void End();

  private:
    void SendIfChanged();
    QDBusConnection connection_;
    QTimer timer_;
    quint32 sent_[3] = {0, 0, 0};
    QString sentFolder_;
    bool sentOnce_ = false;
};

}  // namespace swbus
