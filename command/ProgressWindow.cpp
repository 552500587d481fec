/*
 * Sends search progress to the installed ProgressDisplay, or to a terminal status line on standard
 * error when none is installed. Open, Update, Finish and Close all go through the windowOpen flag,
 * so Update, Finish and Close do nothing before Open or after Close. Display() is looked up on
 * every call rather than remembered at Open, so it follows the latest SetProgressDisplay. The
 * progress observer is only stored and handed back here; nothing in this file calls it.
 */
#include "command/ProgressWindow.h"

#include <cstring>
#include <string>

#include "platform/Events.h"
#include "platform/MacRoman.h"
#include "platform/term/Terminal.h"

namespace {

// A null string gives an empty result, and text that fails conversion gives a single "?".
std::string Utf8Of(CFStringRef string) {
    if (string == nullptr) return {};
    std::string utf8;
    const UniChar* chars = CFStringGetCharactersPtr(string);
    const auto length = static_cast<std::size_t>(CFStringGetLength(string));
    std::u16string_view text(reinterpret_cast<const char16_t*>(chars), length);
    if (!Utf16ToUtf8(text, &utf8)) utf8.assign(1, '?');
    return utf8;
}

// Shortens `text` to `width` characters by replacing its middle with "…",
// so that both its beginning and its end stay visible. Counts code points.
std::string TruncateMiddle(const std::string& text, std::size_t width) {
    // Widths below 3 and text that already fits are returned unchanged. For example, width 7 and a
    // 10-unit text give head 3 and tail 3, so three units, "…" and three units make 7.
    std::u16string wide;
    if (!Utf8ToUtf16(text, &wide) || wide.size() <= width || width < 3) return text;
    const std::size_t head = (width - 1) / 2;
    const std::size_t tail = width - 1 - head;
    std::u16string cut = wide.substr(0, head) + u"\u2026" + wide.substr(wide.size() - tail);
    std::string out;
    return Utf16ToUtf8(cut, &out) ? out : text;
}

// The headless display: a status line on standard error, only when that is a
// terminal, redrawn at most ten times a second so that a fast walk is not
// slowed by the terminal.
class TerminalStatus final : public ProgressDisplay {
  public:
    // Decides once per window whether to draw at all. It also resets the flags, so the criteria
    // line shows once and the first Update after Open draws at once.
    void Open() override {
        open_ = TermIsTerminal(TermStream::kError);
        criteriaShown_ = false;
        lastTicks_ = 0;
        drawnOnce_ = false;
    }
    void Update(CFStringRef folderPath, CFStringRef itemName, SInt32 filesScanned,
                SInt32 foldersScanned, SInt32 filesMatched, SInt32 foldersMatched,
                const char* criteria) override {
        if (!open_) return;
        if (!criteriaShown_ && criteria != nullptr) {
            TermWriteLine("Searching for: " +
                          MacRomanToUtf8(reinterpret_cast<const unsigned char*>(criteria),
                                         std::strlen(criteria)));
            criteriaShown_ = true;
        }
        const UInt32 now = TickCount();
        // Six ticks is a tenth of a second. The unsigned subtraction stays correct when the tick
        // count wraps.
        if (drawnOnce_ && now - lastTicks_ < 6) return;
        drawnOnce_ = true;
        lastTicks_ = now;
        std::string counts = "folders " + std::to_string(foldersScanned) + " (" +
                             std::to_string(foldersMatched) + " matched), files " +
                             std::to_string(filesScanned) + " (" + std::to_string(filesMatched) +
                             " matched)  ";
        const std::size_t columns = static_cast<std::size_t>(TermColumns());
        // With 80 columns and a 50-character count text, room is 29. Below counts + 10 columns,
        // room falls back to 10 and the line may exceed the terminal width.
        const std::size_t room = columns > counts.size() + 10 ? columns - counts.size() - 1 : 10;
        std::string where = Utf8Of(itemName) + " in " + Utf8Of(folderPath);
        TermWriteStatus(counts + TruncateMiddle(where, room));
    }
    void Close() override {
        // The status line is cleared only if Open found a terminal, so nothing is written when
        // drawing was off.
        if (open_) TermClearStatus();
        open_ = false;
    }

  private:
    bool open_ = false;
    bool criteriaShown_ = false;
    bool drawnOnce_ = false;
    UInt32 lastTicks_ = 0;
};

TerminalStatus terminalStatus;
ProgressDisplay* installed = nullptr;
bool windowOpen = false;
ProgressObserver progressObserver = nullptr;

ProgressDisplay& Display() {
    return installed != nullptr ? *installed : terminalStatus;
}

}  // namespace

ProgressObserver SetProgressObserver(ProgressObserver observer) {
    const ProgressObserver previous = progressObserver;
    progressObserver = observer;
    return previous;
}

ProgressObserver CurrentProgressObserver() {
    return progressObserver;
}

ProgressDisplay* SetProgressDisplay(ProgressDisplay* display) {
    ProgressDisplay* previous = installed;
    installed = display;
    return previous;
}

void OpenProgressWindow() {
    windowOpen = true;
    Display().Open();
}

void UpdateProgressWindow(CFStringRef folderPath, CFStringRef itemName, SInt32 filesScanned,
                          SInt32 foldersScanned, SInt32 filesMatched, SInt32 foldersMatched,
                          const char* criteria) {
    // Calls made while no window is open are dropped, so the display never sees an Update outside
    // Open and Close.
    if (!windowOpen) return;
    Display().Update(folderPath, itemName, filesScanned, foldersScanned, filesMatched,
                     foldersMatched, criteria);
}

void FinishProgressWindow(SInt32 filesScanned, SInt32 foldersScanned, SInt32 filesMatched,
                          SInt32 foldersMatched) {
    if (!windowOpen) return;
    Display().Finish(filesScanned, foldersScanned, filesMatched, foldersMatched);
}

void CloseProgressWindow() {
    if (!windowOpen) return;
    windowOpen = false;
    Display().Close();
}
