// The progress of a running search, shown while a find command asks for
// display. The handler opens and closes it; item evaluation updates it once
// per catalog entry. Where it appears is decided by the installed display:
// without one, a status line on standard error when that is a terminal.
#pragma once

#include "platform/CoreFoundation.h"
#include "platform/MacTypes.h"

void OpenProgressWindow();
// The counts are those before the current entry is counted; `criteria` is
// zero-terminated Mac OS Roman, shown once per window. Does nothing while no
// window is open.
void UpdateProgressWindow(CFStringRef folderPath, CFStringRef itemName, SInt32 filesScanned,
                          SInt32 foldersScanned, SInt32 filesMatched, SInt32 foldersMatched,
                          const char* criteria);
// The counts once the search has ended (every entry counted), shown until
// the window closes.
void FinishProgressWindow(SInt32 filesScanned, SInt32 foldersScanned, SInt32 filesMatched,
                          SInt32 foldersMatched);
void CloseProgressWindow();

// A place to show progress (a window, a terminal). The window display installs one.
struct ProgressDisplay {
    virtual ~ProgressDisplay() = default;
    virtual void Open() = 0;
    virtual void Update(CFStringRef folderPath, CFStringRef itemName, SInt32 filesScanned,
                        SInt32 foldersScanned, SInt32 filesMatched, SInt32 foldersMatched,
                        const char* criteria) = 0;
    virtual void Finish(SInt32 /*filesScanned*/, SInt32 /*foldersScanned*/, SInt32 /*filesMatched*/,
                        SInt32 /*foldersMatched*/) {}
    virtual void Close() = 0;
};
// Installs `display` (not owned; nullptr restores the terminal status line)
// and returns the previous one.
ProgressDisplay* SetProgressDisplay(ProgressDisplay* display);

// Told the counts of every search as it runs, whether or not it asks for
// display, and once more when it ends (with a null folder): the application
// publishes them on the bus. Called on the search's thread, every few dozen
// entries, so it must only store. nullptr (the default) for none.
using ProgressObserver = void (*)(CFStringRef folderPath, SInt32 foldersScanned,
                                  SInt32 filesScanned, SInt32 itemsMatched);
ProgressObserver SetProgressObserver(ProgressObserver observer);
ProgressObserver CurrentProgressObserver();
