// seekwright: the command-line front end. `find` turns options into a find
// command and prints the matches; `send` sends any event written in the
// build-string syntax. Both are handled in this process by the same handler
// the application installs.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "cli/Messages.h"
#include "cli/Options.h"
#include "cli/Output.h"
#include "command/SeekwrightHandler.h"
#include "params/Terminology.h"
#include "platform/AppleEvents.h"
#include "platform/CoreFoundation.h"
#include "platform/Files.h"
#include "platform/Finder.h"
#include "platform/MacRoman.h"
#include "platform/term/Terminal.h"
#include "search/SearchState.h"
#include "text/AlertDisplays.h"
#include "text/Alerts.h"

#if SW_WITH_APP
#include "app/Application.h"
#include "platform/BusClient.h"
#endif

namespace {

constexpr int kExitOK = 0;
constexpr int kExitStopAlert = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

const char kUsage[] =
    "Usage: seekwright find [--app] [OPTION]... [FOLDER]...\n"
    "       seekwright send [--app [--no-reply]] CLASS ID 'BUILD-STRING'\n"
    "       seekwright app [--headless]\n"
    "       seekwright quit\n"
    "       seekwright --help | --version\n";

const char kHelp[] =
    "seekwright finds files and folders by name, type, creator, kind, label,\n"
    "dates, comments, version and visibility, reading the Mac metadata that Linux\n"
    "tools keep beside files.\n"
    "\n"
    "Commands:\n"
    "  find [OPTION]... [FOLDER]...   search folders and print the matches;\n"
    "                                 'seekwright find --help' lists the options\n"
    "  send CLASS ID 'BUILD-STRING'   send any event written in the build-string\n"
    "                                 syntax and print the reply in that syntax,\n"
    "                                 e.g. seekwright send SkWr find \"Rslt:pat2\"\n"
    "  app [--headless]               run the application, answering scripts on\n"
    "                                 the D-Bus session bus\n"
    "  quit                           ask the running application to quit\n"
    "\n"
    "With --app, find and send go to the running application over the session\n"
    "bus (the bus starts it when its service file is installed) instead of\n"
    "being handled in this process; its alerts then appear in the application.\n"
    "\n"
    "Examples:\n"
    "  seekwright find ~/Documents\n"
    "  seekwright find --name-contains report --result hfs ~/Documents\n"
    "  seekwright find --folders --no-files --json /srv/share\n";

const char kSendHelp[] =
    "Usage: seekwright send [--app [--no-reply]] CLASS ID 'BUILD-STRING'\n"
    "\n"
    "Builds the event CLASS ID (four-character codes, e.g. SkWr find) from the\n"
    "build string, handles it in this process (or, with --app, sends it to the\n"
    "running application) and prints the reply in the build-string syntax.\n"
    "  --app         send it to the running application over the session bus\n"
    "  --no-reply    with --app: post the event without waiting for a reply\n"
    "Example: seekwright send SkWr find \"\xC6\x92old:[\\\"Root:home:me:Docs\\\"], Rslt:pat2\"\n"
    "Exit status: 0 success; 1 a stop alert or unreadable folders; 2 usage error\n"
    "or the reply carried an error number; 130 the search was stopped.\n";

const char kQuitHelp[] =
    "Usage: seekwright quit\n"
    "\n"
    "Asks the running application to quit; it ends within about a second.\n"
    "Exit status: 0 it was asked; 2 no application answered.\n";

const char kAppHelp[] =
    "Usage: seekwright app [--headless]\n"
    "\n"
    "Runs the application, which answers find commands from scripts on the D-Bus\n"
    "session bus (seekwright find --app, seekwright send --app).\n"
    "  --headless    no window: alerts go to standard error\n";

// Alerts go to standard error as one line each (the headless display's
// format); a stop alert makes the exit status 1.
class StderrAlerts final : public AlertDisplay {
  public:
    SInt16 ShowAlert(AlertType type, ConstStr255Param error,
                     ConstStr255Param explanation) override {
        if (type == kAlertStopAlert) stopAlertShown = true;
        // On the command line a result code carries its meaning; the alert's
        // own text stays as the reply and the window show it.
        TermWriteLine(WithOSErrMeanings(FormatAlertLine(type, error, explanation)));
        return kAlertStdAlertOKButton;
    }
    bool stopAlertShown = false;
};

StderrAlerts alerts;

void Setup() {
    InitAlertParams();
    SetAlertDisplay(&alerts);
    InstallFileCoercions();
    AEInstallEventHandler(kSeekwrightEventClass, kFindEventID, SeekwrightHandler, 0, false);
    InstallFinderEventHandler();  // `send core getd` asks for a comment as the application does
    TermInstallInterruptHandler();
}

// In this process, or over the session bus to the running application.
OSErr Dispatch(const AppleEvent* event, AppleEvent* reply, bool viaApp, bool waitReply,
               std::string* busError) {
    if (!viaApp) return AEProcessAppleEvent(event, waitReply ? reply : nullptr);
#if SW_WITH_APP
    const OSErr err = SendAppleEventToApp(event, reply, waitReply);
    if (err != noErr) *busError = BusClientLastError();
    return err;
#else
    (void)reply;
    (void)waitReply;
    *busError = "this build has no application to send to";
    return procNotFound;
#endif
}

// Takes a leading front-end flag out of the arguments; true when it was there.
bool TakeFlag(std::span<const char* const>* args, const char* flag) {
    if (args->empty() || std::strcmp((*args)[0], flag) != 0) return false;
    *args = args->subspan(1);
    return true;
}

// "--app" may stand anywhere before a "--" among the find options.
bool TakeAppFlag(std::span<const char* const> args, std::vector<const char*>* rest) {
    bool found = false, optionsEnded = false;
    for (const char* arg : args) {
        if (!optionsEnded && std::strcmp(arg, "--app") == 0) {
            found = true;
            continue;
        }
        if (std::strcmp(arg, "--") == 0) optionsEnded = true;
        rest->push_back(arg);
    }
    return found;
}

// "WHAT (error CODE)", and the bus's own words when it gave any.
std::string ErrorText(const char* what, long code, const std::string& busError = {}) {
    return std::string(what) + " (error " + std::to_string(code) + ")" +
           (busError.empty() ? "" : ": " + busError);
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "seekwright: %s\n", WithOSErrMeanings(message).c_str());
    return kExitUsage;
}

// A write to standard output that failed (`error`, its errno; 0 to check
// the stream now): the system's words on standard error and status 1. A
// reader that went away (EPIPE, when SIGPIPE is ignored) ends the output
// quietly, as the signal would have. Returns `status` when all was written.
int OutputStatus(int status, int error = 0) {
    // A write that failed earlier left its errno, and the stream's error flag.
    const int earlier = errno;
    errno = 0;
    if (std::fflush(stdout) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    if (error == 0 && std::ferror(stdout)) error = earlier != 0 ? earlier : EIO;
    if (error == 0) return status;
    if (error != EPIPE) std::fprintf(stderr, "seekwright: write error: %s\n", std::strerror(error));
    return kExitStopAlert;
}

// The reply's error number, 0 when it has none.
SInt32 ReplyError(const AppleEvent& reply) {
    SInt32 error = 0;
    DescType type;
    Size size;
    if (AEGetParamPtr(&reply, keyErrorNumber, typeSInt32, &type, &error, sizeof error, &size) !=
        noErr)
        return 0;
    return error;
}

// From the find command's outcome in its reply: stopped with Command-period,
// folders it could not read, or a stop alert shown on the way.
int ExitStatus(const AppleEvent& reply) {
    Boolean aborted = 0;
    SInt32 unreadable = 0;
    (void)AEGetParamPtr(&reply, keySearchAborted, typeBoolean, nullptr, &aborted, sizeof aborted,
                        nullptr);
    (void)AEGetParamPtr(&reply, keyUnreadableCount, typeSInt32, nullptr, &unreadable,
                        sizeof unreadable, nullptr);
    if (aborted) return kExitInterrupted;
    return alerts.stopAlertShown || unreadable > 0 ? kExitStopAlert : kExitOK;
}

// A path of the search's as the bytes it names.
std::string PathBytes(CFStringRef path) {
    std::string bytes;
    const UniChar* units = CFStringGetCharactersPtr(path);
    if (units != nullptr)
        (void)AppendUtf16AsBytes(
            std::u16string_view(reinterpret_cast<const char16_t*>(units),
                                static_cast<std::size_t>(CFStringGetLength(path))),
            &bytes);
    return bytes;
}

// How the search spells each FOLDER (absolute, links resolved), beside how
// it was typed, so that paths are printed as the user wrote the folder.
PathSpellings SpellingsOf(const std::vector<TypedFolder>& folders) {
    PathSpellings spellings;
    for (const TypedFolder& folder : folders) {
        FSRef ref;
        Boolean isFolder = false;
        if (FSPathMakeRef(reinterpret_cast<const UInt8*>(folder.absolute.c_str()), &ref,
                          &isFolder) != noErr)
            continue;  // reported by the search
        CFURLRef url = CFURLCreateFromFSRef(kCFAllocatorDefault, &ref);
        CFStringRef path =
            url != nullptr ? CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle) : nullptr;
        if (url != nullptr) CFRelease(url);
        if (path == nullptr) continue;
        const std::string searched = PathBytes(path);
        CFRelease(path);
        if (!searched.empty()) spellings.Add(searched, folder.typed);
    }
    return spellings;
}

// "FOLDER: reason" for each FOLDER that cannot be searched, in the system's
// words, as find names a starting point it cannot read; the search's own
// alert says it too, in its words.
std::vector<std::string> FolderFailures(const std::vector<TypedFolder>& folders) {
    std::vector<std::string> lines;
    for (const TypedFolder& folder : folders) {
        FSRef ref;
        Boolean isFolder = false;
        OSErr err =
            FSPathMakeRef(reinterpret_cast<const UInt8*>(folder.absolute.c_str()), &ref, &isFolder);
        if (err == noErr && !isFolder) err = errFSNotAFolder;
        FSIterator iterator = nullptr;
        if (err == noErr) err = FSOpenIterator(&ref, kFSIterateFlat, &iterator);
        if (iterator != nullptr) FSCloseIterator(iterator);
        if (err != noErr) lines.push_back(folder.typed + ": " + FSResultText(err));
    }
    return lines;
}

// The match sink of a search in this process: each match printed as it is
// found, and not kept.
struct MatchOutput {
    ResultPrinter* printer;
    PathSpellings* spellings;
    // Output and status line share the terminal: the status line is taken
    // away before a match is printed (the next progress call redraws it).
    bool sharesTerminal;
};

bool PrintMatch(void* context, DescType type, const void* data, Size size) {
    const auto* output = static_cast<const MatchOutput*>(context);
    if (output->sharesTerminal) TermClearStatus();
    return output->printer->Print(type, data, static_cast<std::size_t>(size));
}

// Paths below this root are spelt after the FOLDER typed for it.
void BeginRoot(void* context, CFStringRef rootPath) {
    static_cast<const MatchOutput*>(context)->spellings->Begin(PathBytes(rootPath));
}

int RunFind(std::span<const char* const> allArgs) {
    std::vector<const char*> rest;
    const bool viaApp = TakeAppFlag(allArgs, &rest);
    std::span<const char* const> args(rest.data(), rest.size());
    FindCommandLine request;
    std::string error;
    if (!ParseFindArguments(args, &request, &error))
        return Fail(error + " (try 'seekwright find --help')");
    if (request.help) {
        std::fputs(FindHelpText().c_str(), stdout);
        return OutputStatus(kExitOK);
    }
    // The application's search is not told a depth; one level is the event's
    // "no subfolders", which it is.
    if (viaApp && request.maxDepth > 1)
        return Fail("option '--max-depth' above 1 is not available with --app");
    Setup();
    AppleEvent event, reply;
    AEInitializeDesc(&event);
    AEInitializeDesc(&reply);
    if (!BuildFindEvent(request, &event, &error)) {
        AEDisposeDesc(&event);
        return Fail(error);
    }
    // The form the results are printed in is the one the event asks for.
    OSType form = kResultPOSIXPath;
    (void)AEGetParamPtr(&event, keyResultType, typeEnumerated, nullptr, &form, sizeof form,
                        nullptr);
    PathSpellings spellings = SpellingsOf(request.folders);
    // Silence keeps them quiet as it keeps the alerts they stand beside.
    Boolean silence = 0;
    (void)AEGetParamPtr(&event, keyWantSilence, typeBoolean, nullptr, &silence, sizeof silence,
                        nullptr);
    const std::vector<std::string> folderFailures =
        silence ? std::vector<std::string>() : FolderFailures(request.folders);
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    // On a terminal each match shows as it is found; into a pipe or a file
    // they go in blocks, as find writes them.
    const bool outputIsTerminal = TermIsTerminal(TermStream::kOutput);
    ResultPrinter printer(form, request.format, stdout, outputIsTerminal, &spellings,
                          outputIsTerminal);
    MatchOutput matchOutput{&printer, &spellings,
                            outputIsTerminal && TermIsTerminal(TermStream::kError)};
    if (!viaApp) {
        // In this process each match is printed as the search emits it, and
        // not kept: the reply's list stays empty.
        SetMatchSink({PrintMatch, &matchOutput, BeginRoot});
        SetSearchDepthLimit(request.maxDepth);
    }
    std::string busError;
    const OSErr err = Dispatch(&event, &reply, viaApp, true, &busError);
    SetMatchSink({});
    spellings.End();
    AEDisposeDesc(&event);
    if (err != noErr && viaApp)
        return Fail(ErrorText("could not reach the application", err, busError));
    const SInt32 replyErr = err == noErr ? ReplyError(reply) : err;
    if (replyErr != 0) {
        (void)printer.Flush();
        AEDisposeDesc(&reply);
        return Fail(ErrorText("the find command failed", replyErr));
    }
    AEDescList results;
    AEInitializeDesc(&results);
    if (AEGetParamDesc(&reply, keyDirectObject, typeAEList, &results) == noErr)
        PrintResults(results, &printer);
    int writeError = printer.Flush();
    if (writeError == 0 && std::fflush(stdout) != 0) writeError = errno != 0 ? errno : EIO;
    // As GNU find does: each folder that could not be read on standard
    // error, and the status says so; what could be read is printed.
    for (const std::string& failure : folderFailures) TermWriteLine("seekwright: " + failure);
    PrintUnreadableFolders(reply, stderr, TermIsTerminal(TermStream::kError), &spellings);
    int status = ExitStatus(reply);
    if (status == kExitOK && !folderFailures.empty()) status = kExitStopAlert;
    // The output is complete: end here rather than release a reply that may
    // hold millions of elements, which only costs time at exit.
    std::_Exit(OutputStatus(status, writeError));
}

// Build strings substitute '@' from arguments the command line does not
// have: refuse one outside quoted text.
bool HasSubstitution(const std::string& text) {
    bool inText = false, inHex = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inText) {
            inText = c != '"' && c != '\'';
            continue;
        }
        if (text.compare(i, 2, "\xC2\xAB") == 0) inHex = true;   // «
        if (text.compare(i, 2, "\xC2\xBB") == 0) inHex = false;  // »
        if (inHex) continue;
        if (c == '"' || c == '\'') inText = true;
        if (c == '@') return true;
    }
    return false;
}

bool AsksForHelp(std::span<const char* const> args) {
    return !args.empty() &&
           (std::strcmp(args[0], "--help") == 0 || std::strcmp(args[0], "-h") == 0);
}

int PrintHelp(const char* text) {
    std::fputs(text, stdout);
    return OutputStatus(kExitOK);
}

int RunSend(std::span<const char* const> args) {
    if (AsksForHelp(args)) return PrintHelp(kSendHelp);
    const bool viaApp = TakeFlag(&args, "--app");
    const bool waitReply = !(viaApp && TakeFlag(&args, "--no-reply"));
    if (args.size() != 3)
        return Fail("send needs CLASS ID 'BUILD-STRING' (try 'seekwright send --help')");
    OSType eventClass = 0, eventID = 0;
    if (!FourCharCodeFromText(args[0], &eventClass) || !FourCharCodeFromText(args[1], &eventID))
        return Fail("CLASS and ID are four-character codes, e.g. SkWr find");
    // The build string is UTF-8; the parser reads "ƒ" in codes itself.
    const std::string build = args[2];
    if (HasSubstitution(build))
        return Fail("'@' substitution is not available on the command line");
    Setup();
    AppleEvent event, reply;
    AEInitializeDesc(&event);
    AEInitializeDesc(&reply);
    const OSType signature = kSeekwrightEventClass;
    OSErr err =
        AEBuildAppleEvent(eventClass, eventID, typeApplSignature, &signature, sizeof signature,
                          kAutoGenerateReturnID, kAnyTransactionID, &event, build.c_str());
    if (err != noErr) return Fail(ErrorText("the build string is malformed", err));
    std::string busError;
    err = Dispatch(&event, &reply, viaApp, waitReply, &busError);
    AEDisposeDesc(&event);
    // In this process a handler's failure comes back in the reply's 'errn'
    // (and 'errs') as well, printed below as over the bus.
    if (err != noErr && (viaApp || reply.dataHandle == nullptr)) {
        AEDisposeDesc(&reply);
        return Fail(ErrorText("the event was not handled", err, busError));
    }
    if (!waitReply) return kExitOK;
    char* text = nullptr;
    if (AEPrintDescToText(&reply, &text) == noErr && text != nullptr) {
        std::printf("%s\n", text);
        std::free(text);
    }
    const SInt32 replyErr = ReplyError(reply);
    const int status = ExitStatus(reply);
    AEDisposeDesc(&reply);
    return OutputStatus(replyErr != 0 ? kExitUsage : status);
}

}  // namespace

namespace {

// Asks the running application to quit; it ends at its quit timer's next firing.
int RunQuit(std::span<const char* const> args) {
    if (AsksForHelp(args)) return PrintHelp(kQuitHelp);
    if (!args.empty()) return Fail("quit takes no arguments (try 'seekwright quit --help')");
    AppleEvent event, reply;
    AEInitializeDesc(&event);
    AEInitializeDesc(&reply);
    const OSType signature = kSeekwrightEventClass;
    OSErr err =
        AEBuildAppleEvent(kCoreEventClass, kAEQuitApplication, typeApplSignature, &signature,
                          sizeof signature, kAutoGenerateReturnID, kAnyTransactionID, &event, "");
    std::string busError;
    if (err == noErr) err = Dispatch(&event, &reply, true, true, &busError);
    AEDisposeDesc(&event);
    const SInt32 replyErr = err == noErr ? ReplyError(reply) : err;
    AEDisposeDesc(&reply);
    if (replyErr != 0) return Fail(ErrorText("the application did not quit", replyErr, busError));
    return kExitOK;
}

}  // namespace

int main(int argc, char** argv) {
    std::span<const char* const> args(const_cast<const char* const*>(argv) + 1,
                                      static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
    if (args.empty()) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    const std::string command = args[0];
    // "help COMMAND" is "COMMAND --help".
    if (command == "help" && args.size() == 2) {
        const std::string topic = args[1];
        if (topic == "find") {
            std::fputs(FindHelpText().c_str(), stdout);
            return OutputStatus(kExitOK);
        }
        if (topic == "send") return PrintHelp(kSendHelp);
        if (topic == "quit") return PrintHelp(kQuitHelp);
        if (topic == "app") return PrintHelp(kAppHelp);
        return Fail("no help for '" + topic + "': the commands are find, send, app and quit");
    }
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        std::fputs("\n", stdout);
        std::fputs(kHelp, stdout);
        return OutputStatus(kExitOK);
    }
    if (command == "--version") {
        std::printf("seekwright %s\n", SW_VERSION);
        return OutputStatus(kExitOK);
    }
    if (command == "app" && AsksForHelp(args.subspan(1))) return PrintHelp(kAppHelp);
#if SW_WITH_APP
    if (command == "app") return SeekwrightAppMain(argc - 1, argv + 1);
#endif
    if (command == "find") return RunFind(args.subspan(1));
    if (command == "send") return RunSend(args.subspan(1));
    if (command == "quit") return RunQuit(args.subspan(1));
    return Fail("unknown command '" + command + "' (try 'seekwright --help')");
}
