/*
 * Terminal side of the command-line front end, with three jobs. A SIGINT handler posts
 * Command-period on the first Control-C and exits on the second. Control characters are escaped so
 * that names cannot drive the terminal. A status line on standard error is redrawn in place.
 * statusShown ties the writers together: TermWriteStatus sets it, and TermClearStatus, which
 * TermWriteLine calls first, erases the line only while it is set.
 */
#include "platform/term/Terminal.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/Events.h"

namespace {

// Counts Control-C presses. The handler exits with 130 when the count is already one or more, so
// the second press ends the process.
std::atomic<int> interrupts{0};
std::atomic<bool> statusShown{false};

extern "C" void OnInterrupt(int) {
    // Only async-signal-safe work here: an atomic store and _exit.
    if (interrupts.fetch_add(1, std::memory_order_relaxed) >= 1) _exit(130);
    PostCommandPeriod();
}

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // a closed or full stream: the status is not worth failing for
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// The length of the control character at the start of `bytes`, 0 if none.
std::size_t ControlLength(std::string_view bytes) {
    // Callers pass non-empty text. C1 controls are recognized only in their UTF-8 form, 0xC2
    // followed by 0x80..0x9F. A lone byte in 0x80..0x9F gives 0 and is kept, so names that are not
    // UTF-8 pass through.
    const auto c = static_cast<unsigned char>(bytes[0]);
    if (c < 0x20 || c == 0x7F) return 1;
    if (c == 0xC2 && bytes.size() > 1) {
        const auto next = static_cast<unsigned char>(bytes[1]);
        if (next >= 0x80 && next <= 0x9F) return 2;
    }
    return 0;
}

}  // namespace

bool TermHasControls(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (ControlLength(bytes.substr(i)) != 0) return true;
    return false;
}

std::string TermEscapeControls(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = ControlLength(bytes.substr(i));
        if (n == 0) {
            out += bytes[i++];
            continue;
        }
        for (std::size_t k = 0; k < n; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            static const char kLetters[] = "abtnvfr";  // 0x07..0x0D
            out += '\\';
            if (c >= 0x07 && c <= 0x0D) {
                out += kLetters[c - 0x07];
            } else {
                // Three octal digits of the byte: 0x1B gives \033, and the UTF-8 pair C2 9B gives
                // \302\233.
                out += static_cast<char>('0' + (c >> 6));
                out += static_cast<char>('0' + ((c >> 3) & 7));
                out += static_cast<char>('0' + (c & 7));
            }
        }
        i += n;
    }
    return out;
}

void TermInstallInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

bool TermInterrupted() {
    return interrupts.load(std::memory_order_relaxed) > 0;
}

bool TermIsTerminal(TermStream stream) {
    return ::isatty(stream == TermStream::kOutput ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

int TermColumns() {
    struct winsize size {};
    // A failed ioctl, as when standard error is not a terminal, or a reported width of 0 gives 80.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

void TermWriteStatus(std::string_view utf8Line) {
    std::string line = "\r";
    line += TermEscapeControls(utf8Line);
    line += "\x1b[K";  // erase what a longer previous status left
    WriteAll(STDERR_FILENO, line);
    statusShown.store(true, std::memory_order_relaxed);
}

void TermClearStatus() {
    if (!statusShown.exchange(false, std::memory_order_relaxed)) return;
    WriteAll(STDERR_FILENO, "\r\x1b[K");
}

void TermWriteLine(std::string_view utf8Line) {
    TermClearStatus();
    // Escaping is applied only on a terminal; redirected output keeps the text's bytes as given.
    std::string line =
        TermIsTerminal(TermStream::kError) ? TermEscapeControls(utf8Line) : std::string(utf8Line);
    line += '\n';
    WriteAll(STDERR_FILENO, line);
}
