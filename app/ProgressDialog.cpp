/*
 * Shows a running search in the progress dialog and keeps a cache of what each item displays, so
 * that most updates cost only a comparison. Open clears that cache and creates the dialog. Update
 * is throttled and rewrites only the items that changed. Finish writes the final counts without
 * the throttle. Close releases the cached strings and disposes of the dialog. Every method except
 * the cache release in Close does nothing while progressDialog is nullptr. The cache is file-level
 * state, so only one dialog is tracked at a time.
 */
#include "app/ProgressDialog.h"

#include <cstring>

#include "platform/Events.h"
#include "text/TextUtils.h"

DialogRef progressDialog = nullptr;

namespace {

// What the items show now, so that a redraw touches only what changed.
CFStringRef shownFolderPath = nullptr;
CFStringRef shownItemName = nullptr;
Boolean criteriaShown = false;
// -1 makes the first UpdateCounts after Open write every count, since real counts are never
// negative.
SInt32 shownCounts[4] = {-1, -1, -1, -1};  // items 8, 10, 12, 14
UInt32 lastDrawTicks = 0;
// Makes the first Update after Open draw at once, whatever lastDrawTicks holds.
Boolean drawnOnce = false;

void ForgetShownText(CFStringRef* shown) {
    if (*shown != nullptr) CFRelease(*shown);
    *shown = nullptr;
}

void SetItemBytes(DialogItemIndex item, const void* bytes, Size size) {
    ControlRef control = nullptr;
    GetDialogItemAsControl(progressDialog, item, &control);
    SetControlData(control, kControlEntireControl, kControlStaticTextTextTag, size, bytes);
}

// Item 4 or 6: written in Unicode (the item shortens it in the middle to its
// width) when it differs from what is shown.
void UpdateTextItem(DialogItemIndex item, CFStringRef string, CFStringRef* shown) {
    if (string == nullptr) return;
    // An equal string is skipped without touching the item or the cached copy.
    if (*shown != nullptr && CFStringCompare(string, *shown, 0) == kCFCompareEqualTo) return;
    SetDialogItemUnicodeText(progressDialog, item, string);
    ForgetShownText(shown);
    // A copy: the engine reuses its strings for the next entry.
    *shown = CFStringCreateMutableCopy(kCFAllocatorDefault, 0, string);
}

void UpdateCounts(SInt32 foldersScanned, SInt32 foldersMatched, SInt32 filesScanned,
                  SInt32 filesMatched) {
    const SInt32 counts[4] = {foldersScanned, foldersMatched, filesScanned, filesMatched};
    for (int i = 0; i < 4; ++i) {
        if (counts[i] == shownCounts[i]) continue;
        Str255 text;
        NumToString(counts[i], text);
        // Sends the Pascal string's characters, with its length byte as the size. Item 8 + 2i
        // gives 8, 10, 12 and 14 in the order folders scanned, folders matched, files scanned,
        // files matched.
        SetItemBytes(static_cast<DialogItemIndex>(8 + 2 * i), text + 1, text[0]);
        shownCounts[i] = counts[i];
    }
}

}  // namespace

void ProgressDialogDisplay::Open() {
    ForgetShownText(&shownFolderPath);
    ForgetShownText(&shownItemName);
    criteriaShown = false;
    for (SInt32& count : shownCounts) count = -1;
    drawnOnce = false;
    progressDialog = GetNewDialog(kProgressDialogID, nullptr, kInFrontOfAllWindows);
    if (progressDialog == nullptr) return;
    ShowWindow(GetDialogWindow(progressDialog));
    DrawDialog(progressDialog);
}

void ProgressDialogDisplay::Update(CFStringRef folderPath, CFStringRef itemName,
                                   SInt32 filesScanned, SInt32 foldersScanned, SInt32 filesMatched,
                                   SInt32 foldersMatched, const char* criteria) {
    if (progressDialog == nullptr) return;
    const UInt32 now = TickCount();
    // The unsigned subtraction survives tick wraparound: with lastDrawTicks 0xFFFFFFFF and now 1
    // it gives 2, which is not below kProgressRedrawTicks, so the dialog redraws.
    if (drawnOnce && now - lastDrawTicks < kProgressRedrawTicks) return;
    drawnOnce = true;
    lastDrawTicks = now;
    UpdateTextItem(4, folderPath, &shownFolderPath);
    UpdateTextItem(6, itemName, &shownItemName);
    // The criteria are written once per search, from the first Update that passes a non-null
    // string.
    if (!criteriaShown && criteria != nullptr) {
        SetItemBytes(16, criteria, static_cast<Size>(std::strlen(criteria)));
        criteriaShown = true;
    }
    UpdateCounts(foldersScanned, foldersMatched, filesScanned, filesMatched);
    DrawDialog(progressDialog);
}

void ProgressDialogDisplay::Finish(SInt32 filesScanned, SInt32 foldersScanned, SInt32 filesMatched,
                                   SInt32 foldersMatched) {
    if (progressDialog == nullptr) return;
    // Not throttled, so the final counts always appear even if the last Update was skipped.
    UpdateCounts(foldersScanned, foldersMatched, filesScanned, filesMatched);
    DrawDialog(progressDialog);
}

void ProgressDialogDisplay::Close() {
    // The cached strings are released before the null check, so a search whose dialog never opened
    // leaks nothing.
    ForgetShownText(&shownFolderPath);
    ForgetShownText(&shownItemName);
    if (progressDialog == nullptr) return;
    DisposeDialog(progressDialog);
    progressDialog = nullptr;
}
