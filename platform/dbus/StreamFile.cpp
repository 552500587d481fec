/*
 * Writes a buffer whole to a caller's descriptor, waiting with poll for room before each chunk of
 * at most PIPE_BUF bytes. It gives up with a sentence after kStreamStallSeconds without room, or
 * on any write error other than EINTR or EAGAIN.
 */
#include "platform/dbus/StreamFile.h"

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

namespace swbus {

bool WriteAllToDescriptor(int fd, const char* bytes, qint64 size, QString* problem) {
    qint64 done = 0;
    while (done < size) {
        pollfd ready{fd, POLLOUT, 0};
        const int polled = ::poll(&ready, 1, kStreamStallSeconds * 1000);
        // Interrupted polls are retried; any other poll error falls through with written set to
        // -1, and errno from poll is reported.
        if (polled < 0 && errno == EINTR) continue;
        if (polled == 0) {
            *problem = QStringLiteral(
                           "the reader left the matches unread for %1 s after %2 of "
                           "%3 bytes")
                           .arg(kStreamStallSeconds)
                           .arg(done)
                           .arg(size);
            return false;
        }
        // Room for PIPE_BUF bytes at least: a write of that much never blocks.
        const qint64 chunk = std::min<qint64>(size - done, PIPE_BUF);
        const ssize_t written = polled < 0 ? -1 : ::write(fd, bytes + done, chunk);
        if (written < 0) {
            // EAGAIN goes back to poll to wait for room again; a reader that closed its end gets
            // EPIPE here, which is reported.
            if (errno == EINTR || errno == EAGAIN) continue;
            *problem = QStringLiteral("writing the matches failed after %1 of %2 bytes: %3")
                           .arg(done)
                           .arg(size)
                           .arg(QString::fromLocal8Bit(::strerror(errno)));
            return false;
        }
        // A short write moves the offset forward only by the bytes actually written.
        done += written;
    }
    return true;
}

}  // namespace swbus
