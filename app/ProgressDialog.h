// The progress window as dialog 129 of the window display: installed by the
// application when it has windows, in place of the terminal status line.
#pragma once

#include "command/ProgressWindow.h"
#include "platform/CoreFoundation.h"
#include "platform/Dialogs.h"
#include "platform/MacTypes.h"

// The open progress dialog, nullptr between searches or when dialog 129 is missing.
extern DialogRef progressDialog;

// Redraws at most every kProgressRedrawTicks ticks (a tick is 1/60 s): about
// 30 times a second. Every other update is a comparison and nothing more, so
// the window costs the walk next to nothing however fast entries come.
inline constexpr UInt32 kProgressRedrawTicks = 2;

class ProgressDialogDisplay final : public ProgressDisplay {
  public:
    void Open() override;
    void Update(CFStringRef folderPath, CFStringRef itemName, SInt32 filesScanned,
                SInt32 foldersScanned, SInt32 filesMatched, SInt32 foldersMatched,
                const char* criteria) override;
    void Finish(SInt32 filesScanned, SInt32 foldersScanned, SInt32 filesMatched,
                SInt32 foldersMatched) override;
    void Close() override;
};
