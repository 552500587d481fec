#include "command/SeekwrightHandler.h"

#include <charconv>
#include <cstring>
#include <string>
#include <utility>

#include "command/ProgressWindow.h"
#include "params/Intake.h"
#include "params/Labels.h"
#include "params/Request.h"
#include "params/SearchParameters.h"
#include "params/Terminology.h"
#include "platform/CoreFoundation.h"
#include "platform/Events.h"
#include "platform/Files.h"
#include "search/CriterionTests.h"
#include "search/SearchState.h"
#include "text/Alerts.h"
#include "text/TextUtils.h"

namespace {

// A Str255 composed from pieces, cut at 255 bytes.
class AlertText {
  public:
    AlertText() { text_[0] = 0; }
    explicit AlertText(const char* s) : AlertText() { Append(s); }
    AlertText& Append(const char* s) { return AppendBytes(s, std::strlen(s)); }
    AlertText& AppendNumber(long value) {
        char digits[24];
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
        (void)ec;
        return AppendBytes(digits, static_cast<std::size_t>(end - digits));
    }
    AlertText& AppendBytes(const char* bytes, std::size_t count) {
        const std::size_t room = 255 - text_[0];
        if (count > room) count = room;
        std::memcpy(text_ + 1 + text_[0], bytes, count);
        text_[0] = static_cast<unsigned char>(text_[0] + count);
        return *this;
    }
    ConstStr255Param get() const { return text_; }
    std::size_t size() const { return text_[0]; }

  private:
    Str255 text_;
};

void ShowAlert(AlertType type, const AlertText& error, const AlertText* explanation) {
    (void)StandardAlert(type, error.get(), explanation != nullptr ? explanation->get() : nullptr,
                        &alertParams, &alertItemHit);
}

// A stop alert whose explanation is a fixed prefix followed by a result code.
void ShowStopAlert(const char* error, const char* prefix, long code) {
    AlertText explanation(prefix);
    explanation.AppendNumber(code);
    ShowAlert(kAlertStopAlert, AlertText(error), &explanation);
}

// The explanation of a root that could not be walked: the root, the
// system's words and the usual function path with the code. The root is cut
// at its beginning (an ellipsis stands for what is left out) so that the
// words and the code always fit in the 255 bytes.
AlertText RootFailure(CFStringRef rootPath, OSErr err) {
    // nsvErr from opening a root: the file layer does not search kernel and
    // device state (/proc, /sys, /dev and what is mounted there).
    const char* words = err == nsvErr
                            ? "on a file system that is not searched (kernel or device state)"
                            : FSResultText(err);
    AlertText tail(": ");
    tail.Append(words).Append(". SeekwrightHandler() > IterateFolder() returned error: ");
    tail.AppendNumber(err);
    const std::size_t room = 255 - tail.size();
    std::string root;
    if (rootPath != nullptr)
        root = RomanForMessage(CFStringGetCharactersPtr(rootPath),
                               static_cast<std::size_t>(CFStringGetLength(rootPath)));
    if (room < 2)
        root.clear();
    else if (root.size() > room)
        root = "\xC9" + root.substr(root.size() - (room - 1));  // "…"
    AlertText explanation;
    explanation.AppendBytes(root.data(), root.size());
    explanation.AppendBytes(reinterpret_cast<const char*>(tail.get() + 1), tail.size());
    return explanation;
}

bool Silenced() {
    return SearchParameters.wantSilence != 0;
}

// The texts that differ between the disk list and the folder list.
struct LocationTexts {
    const char* fetchFailed;
    const char* noPath;
    const char* walkFailed;
    const char* emptyList;
};
constexpr LocationTexts kDiskTexts = {
    "Could not get an item from the search disk list.",
    "Could not convert a search disk FSRef into a path.",
    "An error occurred while searching an item in the search disks list.",
    "The \"in disks\"",
};
constexpr LocationTexts kFolderTexts = {
    "Could not get an item from the search folder list.",
    "Could not convert a search folder FSRef into a path.",
    "An error occurred while searching an item in the search folders list.",
    "The \"in folders\"",
};

LocationTally lastLocations;

// false when the location could not be searched at all.
bool SearchOneRoot(const AEDescList* list, long index, const LocationTexts& texts) {
    FSRef root;
    AEKeyword keyword;
    DescType actualType;
    Size actualSize;
    const OSErr err =
        AEGetNthPtr(list, index, typeFSRef, &keyword, &actualType, &root, sizeof root, &actualSize);
    if (err == errAECoercionFail) {
        // Neither an alias, a file specification nor a path: say what it was.
        if (!Silenced()) {
            DescType type = typeNull;
            Size size = 0;
            (void)AEGetNthPtr(list, index, typeWildCard, &keyword, &type, nullptr, 0, &size);
            const char code[4] = {static_cast<char>(type >> 24), static_cast<char>(type >> 16),
                                  static_cast<char>(type >> 8), static_cast<char>(type)};
            AlertText explanation("Item ");
            explanation.AppendNumber(index)
                .Append(" is of type '")
                .AppendBytes(code, sizeof code)
                .Append("', not an alias, a file specification or a path. ")
                .Append("SeekwrightHandler() > AEGetNthPtr() returned error: ")
                .AppendNumber(err);
            ShowAlert(kAlertStopAlert, AlertText(texts.fetchFailed), &explanation);
        }
        return false;
    }
    if (err != noErr) {
        if (!Silenced())
            ShowStopAlert(texts.fetchFailed,
                          "SeekwrightHandler() > AEGetNthPtr() returned error: ", err);
        return false;
    }

    const CFURLPathStyle style =
        SearchParameters.resultType == kResultHFSPath ? kCFURLHFSPathStyle : kCFURLPOSIXPathStyle;
    CFURLRef url = CFURLCreateFromFSRef(kCFAllocatorDefault, &root);
    CFStringRef path = url != nullptr ? CFURLCopyFileSystemPath(url, style) : nullptr;
    if (url != nullptr) CFRelease(url);
    if (path == nullptr) {
        // Also when the path has no form in the chosen style: nothing to build results from.
        if (!Silenced())
            ShowStopAlert(texts.noPath,
                          "SeekwrightHandler() > FSRefMakePath() returned error: ", err);
        return false;
    }
    SearchState.currentRootPath = CFStringCreateMutableCopy(kCFAllocatorDefault, 0, path);
    CFRelease(path);

    const OSErr walkErr = IterateFolder(&root);
    if (walkErr != noErr && !Silenced()) {
        const AlertText explanation = RootFailure(SearchState.currentRootPath, walkErr);
        ShowAlert(kAlertStopAlert, AlertText(texts.walkFailed), &explanation);
    }

    if (SearchState.currentRootPath != nullptr) CFRelease(SearchState.currentRootPath);
    SearchState.currentRootPath = nullptr;
    return walkErr == noErr;
}

void SearchLocations(const AEDescList* list, const LocationTexts& texts) {
    long count = 0;
    if (AECountItems(list, &count) != noErr) count = 0;
    // A list given empty searches nothing: say so, rather than answer with an
    // empty list that looks complete.
    if (list->dataHandle != nullptr && count == 0) {
        // Its items were all refused on the way in: one location not searched.
        ++lastLocations.given;
        ++lastLocations.failed;
    }
    if (list->dataHandle != nullptr && count == 0 && !Silenced()) {
        AlertText explanation(texts.emptyList);
        explanation.Append(" parameter is an empty list: nothing was searched in it.");
        ShowAlert(kAlertStopAlert, AlertText("There is nothing to search."), &explanation);
    }
    lastLocations.given += count;
    for (long i = 1; i <= count; ++i)
        if (!SearchOneRoot(list, i, texts)) ++lastLocations.failed;
}

void ShowSummary() {
    AlertText explanation;
    explanation.AppendNumber(static_cast<long>(SearchState.filesMatched) +
                             SearchState.foldersMatched);
    explanation.Append(" items matched out of ");
    explanation.AppendNumber(SearchState.itemsScanned);
    explanation.Append(" items scanned.\r");
    explanation.Append("Elapsed search time was ");
    explanation.AppendNumber(static_cast<long>(TickCount() - SearchState.startTicks));
    explanation.Append(" ticks (");
    explanation.AppendNumber(static_cast<long>((TickCount() - SearchState.startTicks) / 60u));
    explanation.Append(" seconds).");
    ShowAlert(kAlertPlainAlert, AlertText("Search Results:"), &explanation);
}

// The outcome of the search beside the matches: the counts, whether it was
// stopped, and the folders that could not be read (taken from SearchState).
void PutOutcome(AppleEvent* reply) {
    SearchStateRecord& s = SearchState;
    const SInt32 matched = s.itemsMatched;
    const Boolean aborted = s.userAborted ? 1 : 0;
    const SInt32 unreadable = s.unreadableCount;
    OSErr err = AEPutParamPtr(reply, keyItemsMatched, typeSInt32, &matched, sizeof matched);
    if (err == noErr)
        err = AEPutParamPtr(reply, keySearchAborted, typeBoolean, &aborted, sizeof aborted);
    if (err == noErr)
        err = AEPutParamPtr(reply, keyUnreadableCount, typeSInt32, &unreadable, sizeof unreadable);
    for (auto [keyword, list] : {std::pair{keyUnreadableFolders, &s.unreadablePaths},
                                 std::pair{keyUnreadableErrors, &s.unreadableErrors}}) {
        if (list->dataHandle == nullptr && err == noErr)
            err = AECreateList(nullptr, 0, false, list);
        if (err == noErr) err = AEPutParamDesc(reply, keyword, list);
        if (list->dataHandle != nullptr) AEDisposeDesc(list);
        AEInitializeDesc(list);
    }
    if (err != noErr)
        ShowStopAlert("Failed to return results.",
                      "SeekwrightHandler() -> AEPutParamPtr() error: ", err);
}

// A search the application was told to end (a termination signal) is no
// answer: the reply carries userCanceledErr and says why, so that a caller
// over the bus gets an error rather than a partial list that looks complete.
void PutQuitError(AppleEvent* reply) {
    const SInt32 number = -128;  // userCanceledErr
    static const char kText[] =
        "The search was stopped because the application was asked to quit; its results are "
        "incomplete.";
    (void)AEPutParamPtr(reply, keyErrorNumber, typeSInt32, &number, sizeof number);
    (void)AEPutParamPtr(reply, keyErrorString, typeChar, kText, sizeof kText - 1);
}

void ShowAborted() {
    if (QuitRequested()) {
        AlertText explanation(
            "The application was asked to quit (a termination signal). Results are incomplete.");
        ShowAlert(kAlertCautionAlert, AlertText("The search was aborted."), &explanation);
        return;
    }
    AlertText explanation("The search was aborted because you pressed ");
    explanation.Append("\xF0");  // the Apple logo in Mac OS Roman, for the Command key
    explanation.Append("-. (Command-Period) on the keyboard. Results may be incomplete.");
    ShowAlert(kAlertCautionAlert, AlertText("The search was aborted."), &explanation);
}

}  // namespace

LocationTally LastFindLocations() {
    return lastLocations;
}

OSErr SeekwrightHandler(const AppleEvent* event, AppleEvent* reply, long /*refcon*/) {
    if (reply == nullptr || reply->dataHandle == nullptr) {
        // The flag is the previous command's: this command is not read at all.
        if (!Silenced())
            ShowAlert(kAlertStopAlert, AlertText("The reply AppleEvent was not specified."),
                      nullptr);
        return noErr;
    }

    // A criterion no row of the engine tests would let every item through.
    const OSErr refused = RefuseUnavailableParameters(event, reply, CriterionIsTested);
    if (refused != noErr) return refused;

    ClearSearchParameters();
    // Label names are compared with the names of this moment.
    LoadLabelTable();

    const OSErr intakeErr = MyGetAllParameters(event);
    if (intakeErr != noErr)
        ShowStopAlert("Failed to get all incoming parameters.",
                      "SeekwrightHandler() -> MyGetAllParameters() error: ", intakeErr);

    if (SearchParameters.searchDisks.dataHandle == nullptr &&
        SearchParameters.searchFolders.dataHandle == nullptr) {
        return noErr;
    }

    AEInitializeDesc(&SearchState.resultList);
    const OSErr listErr = AECreateList(nullptr, 0, false, &SearchState.resultList);
    if (listErr != noErr) {
        if (!Silenced())
            ShowStopAlert("Could not allocate storage for item list.",
                          "SeekwrightHandler() -> AECreateList() error: ", listErr);
        return listErr;
    }

    const bool display = SearchParameters.wantDisplay != 0;
    if (display) {
        BuildCriteriaText(SearchState.criteriaText, sizeof SearchState.criteriaText);
        OpenProgressWindow();
    }

    const ProgressObserver observer = CurrentProgressObserver();
    SetSearchProgress({UpdateProgressWindow, observer});
    BeginSearch();
    lastLocations = {0, 0, lastLocations.serial + 1};
    SearchLocations(&SearchParameters.searchDisks, kDiskTexts);
    SearchLocations(&SearchParameters.searchFolders, kFolderTexts);

    if (observer != nullptr)
        observer(nullptr, SearchState.foldersScanned, SearchState.filesScanned,
                 SearchState.itemsMatched);
    if (display) {
        FinishProgressWindow(SearchState.filesScanned, SearchState.foldersScanned,
                             SearchState.filesMatched, SearchState.foldersMatched);
        CloseProgressWindow();
    }
    if (SearchParameters.wantResults == 1) ShowSummary();

    if (SearchState.resultList.dataHandle != nullptr) {
        const OSErr putErr = AEPutParamDesc(reply, keyDirectObject, &SearchState.resultList);
        if (putErr != noErr)
            ShowStopAlert("Failed to return results.",
                          "SeekwrightHandler() -> AEPutParamDesc() error: ", putErr);
        const OSErr disposeErr = AEDisposeDesc(&SearchState.resultList);
        if (disposeErr != noErr)
            ShowStopAlert("Failed to dispose of the list.",
                          "SeekwrightHandler() -> AEDisposeDesc() error: ", disposeErr);
    }

    PutOutcome(reply);
    if (SearchState.userAborted && QuitRequested()) PutQuitError(reply);

    if (SearchState.userAborted && !Silenced()) ShowAborted();
    return noErr;
}
