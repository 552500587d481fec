// Matches written into a file descriptor the caller passed (a file or a
// pipe), so that a reply of any size reaches it.
#pragma once

#include <QByteArray>
#include <QString>

namespace swbus {

// Seconds a reader may leave a full pipe unread before the write gives up.
inline constexpr int kStreamStallSeconds = 30;

// Writes `size` bytes whole to `fd`. A pipe is written a pipe-buffer at a
// time once it has room, so a slow reader slows the write and never blocks
// it beyond kStreamStallSeconds; false with a sentence when the reader went
// away, stalled or the write failed. SIGPIPE must be ignored (StartBusService).
bool WriteAllToDescriptor(int fd, const char* bytes, qint64 size, QString* problem);

}  // namespace swbus
