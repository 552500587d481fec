/*
 * Carries out Mac-style Dialog Manager, nib, menu bar and text truncation calls with Qt widgets at
 * the window display, or with standard output at the headless display. A DialogRef is an
 * OpaqueDialogRef whose items map holds each item's Mac OS Roman text and its widget. Item handles
 * and control refs are plain pointers to entries of that map, and std::map entries do not move, so
 * they stay valid until DisposeDialog. The About and progress dialogs are the only ones built.
 * frontDialog follows the dialog last made or shown, and ModalDialog runs it. A disposed progress
 * dialog is hidden and kept in spareProgressDialog for the next GetNewDialog.
 */
#include "platform/Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/EventLoop.h"
#include "platform/Events.h"
#include "platform/MacRoman.h"
#include "platform/qt/QtDisplay.h"

namespace {

// One dialog item. GetDialogItem, SetDialogItemText, GetDialogItemText and SetControlData pass a
// pointer to this struct around as a Handle or ControlRef.
struct DialogItem {
    std::string text;                   // Mac OS Roman bytes
    QLabel* label = nullptr;            // static text at the window display
    QAbstractButton* button = nullptr;  // a button at the window display
};

// A one-line text shortened in the middle to its own width in its own font,
// again whenever that width changes: the progress window's folder and item.
class ElidingLabel final : public QLabel {
  public:
    // Re-elides only when the text really changes, so setting the same path again costs no font
    // measuring.
    void SetFullText(const QString& text) {
        if (text == full_) return;
        full_ = text;
        Elide();
    }

  protected:
    // Eliding depends only on width, so a change of height alone keeps the present text.
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        if (event->size().width() != event->oldSize().width()) Elide();
    }

  private:
    void Elide() {
        // Before layout has given the label any width, room is 0 and the full text is shown
        // unshortened.
        const int room = contentsRect().width();
        setText(room > 0 ? fontMetrics().elidedText(full_, Qt::ElideMiddle, room) : full_);
    }
    // The whole text. The QLabel's own text is only its shortened copy, so every change must come
    // through SetFullText.
    QString full_;
};

// The window display's dialog: item hits end a modal run with the item number;
// closing the window hits the default item 1.
class ItemDialog : public QDialog {
  public:
    // Escape and the window's close button end exec() with 1, which ModalDialog reports as a hit
    // on item 1.
    void reject() override { done(1); }
};

}  // namespace

// One dialog. resourceID chooses how GetNewDialog builds it and whether DisposeDialog keeps it as
// the spare.
struct OpaqueDialogRef {
    SInt16 resourceID = 0;
    std::map<DialogItemIndex, DialogItem> items;
    std::unique_ptr<ItemDialog> window;              // nullptr at the headless display
    std::map<DialogItemIndex, std::string> printed;  // headless: texts already written
};

struct OpaqueIBNibRef {};

namespace {

// Only its address is used: CreateNibReferenceWithCFBundle hands it out and SetMenuBarFromNib
// compares against it.
OpaqueIBNibRef applicationNib;
// Set by GetNewDialog and ShowWindow and cleared when that dialog is disposed. ModalDialog runs
// this dialog's window.
OpaqueDialogRef* frontDialog = nullptr;
// The progress window of the last search, hidden: the next search shows it
// again instead of building and mapping a new window, which costs more than
// a search of thousands of files.
OpaqueDialogRef* spareProgressDialog = nullptr;
// A QPointer becomes null if the window is deleted, so SetMenuBarFromNib builds the window again
// after CloseMenuBarWindow.
QPointer<QMainWindow> menuBarWindow;

// Registers the label under index, with object name "item" plus the index (for example "item4").
// The text is stored as given; the literals used here are ASCII, which Mac OS Roman shares with
// UTF-8.
QLabel* AddLabel(OpaqueDialogRef* dialog, DialogItemIndex index, QLayout* layout, const char* text,
                 QLabel* label = nullptr) {
    if (label == nullptr) label = new QLabel;
    label->setText(QString::fromUtf8(text));
    label->setObjectName(QStringLiteral("item%1").arg(index));
    layout->addWidget(label);
    DialogItem& item = dialog->items[index];
    item.label = label;
    item.text = text;
    return label;
}

// Dialog 129: the progress window. Modeless; the user cannot close it, and
// its Stop button, Control-period or Escape stops the search.
class ProgressWindow final : public ItemDialog {
  protected:
    // A close from the window manager is ignored; only a stop request ends the search.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
    // Overrides ItemDialog::reject, so Escape never ends the dialog with done(1).
    void reject() override {}  // Escape is handled below, not as a close
    void keyPressEvent(QKeyEvent* event) override {
        const bool controlPeriod =
            event->key() == Qt::Key_Period && (event->modifiers() & Qt::ControlModifier) != 0;
        if (controlPeriod || event->key() == Qt::Key_Escape) {
            PostCommandPeriod();
            return;
        }
        ItemDialog::keyPressEvent(event);
    }
};

void BuildProgressWindow(OpaqueDialogRef* dialog) {
    auto window = std::make_unique<ProgressWindow>();
    window->setWindowTitle(QStringLiteral("Seekwright: Searching"));
    window->setObjectName(QStringLiteral("dialog129"));
    window->setMinimumWidth(460);
    auto* grid = new QGridLayout(window.get());
    // Caption indexes are all odd and value indexes all even; DisposeDialog relies on this to
    // empty only the values.
    struct Row {
        DialogItemIndex label;
        const char* text;
        DialogItemIndex value;
    };
    const Row rows[] = {
        {15, "Criteria:", 16},      {3, "Folder:", 4},           {5, "Item:", 6},
        {7, "Folders scanned:", 8}, {9, "Folders matched:", 10}, {11, "Files scanned:", 12},
        {13, "Files matched:", 14}};
    int line = 0;
    for (const Row& row : rows) {
        auto* labelLayout = new QVBoxLayout;
        QLabel* label = AddLabel(dialog, row.label, labelLayout, row.text);
        label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        auto* valueLayout = new QVBoxLayout;
        // Items 4 (folder) and 6 (item) get an ElidingLabel; all other values are plain QLabels.
        const bool elided = row.value == 4 || row.value == 6;
        QLabel* value =
            AddLabel(dialog, row.value, valueLayout, "", elided ? new ElidingLabel : nullptr);
        value->setTextFormat(Qt::PlainText);
        if (row.value == 16) {
            // As many lines as the criteria need: the window grows to fit
            // them when they are set (FitWrappedText).
            value->setWordWrap(true);
            value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        } else {
            // Path and name are shortened to the item's width; never let
            // them widen the window.
            value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        }
        grid->addLayout(labelLayout, line, 0);
        grid->addLayout(valueLayout, line, 1);
        ++line;
    }
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* stop = new QPushButton(QStringLiteral("Stop"));
    stop->setObjectName(QStringLiteral("stop"));
    stop->setToolTip(QStringLiteral("Stop the search (Escape, Ctrl+.)"));
    // Without this, focus could make Stop the default button, and Return would stop the search.
    stop->setAutoDefault(false);
    // The same command-period request as the Escape and Control-period keys.
    QObject::connect(stop, &QPushButton::clicked, [] { PostCommandPeriod(); });
    buttons->addWidget(stop);
    // The button row spans both columns, below the last caption row.
    grid->addLayout(buttons, line, 0, 1, 2);
    // The dialog owns the top-level window. The labels and buttons are owned through Qt's parent
    // chain once their layouts belong to it.
    dialog->window = std::move(window);
}

// A word-wrapped label's window made tall enough for all its lines at the
// window's present width: a top-level layout does not grow for a text that
// wraps after the window was sized.
void FitWrappedText(QLabel* label) {
    if (!label->wordWrap()) return;
    QWidget* window = label->window();
    QLayout* layout = window->layout();
    if (layout == nullptr) return;
    layout->activate();
    // A word-wrapped label makes the layout report height-for-width, so the height is computed at
    // the present width; otherwise the size hint is used.
    const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(window->width())
                                                   : layout->totalSizeHint().height();
    // The window only grows: shorter criteria leave it at its present height.
    if (needed > window->height()) window->resize(window->width(), needed);
}

// Dialog 130: the About box. Item 1 is OK, item 10 the version line.
void BuildAboutWindow(OpaqueDialogRef* dialog) {
    auto window = std::make_unique<ItemDialog>();
    window->setWindowTitle(QStringLiteral("About Seekwright"));
    window->setObjectName(QStringLiteral("dialog130"));
    // Modal from the moment it is shown (ShowWindow comes before ModalDialog).
    window->setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(window.get());
    QLabel* name = AddLabel(dialog, 2, layout, "Seekwright");
    QFont bold = name->font();
    bold.setBold(true);
    // Scaled by 1.4, so a 10-point font becomes 14 points.
    bold.setPointSizeF(bold.pointSizeF() * 1.4);
    name->setFont(bold);
    AddLabel(dialog, 3, layout, "A scriptable file finder.");
    // The version line starts empty and is filled in when a text is set on item 10.
    AddLabel(dialog, 10, layout, "");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("item1"));
    ok->setDefault(true);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    // The only button item, so GetDialogItem reports type 4 only for item 1 of this dialog.
    dialog->items[1].button = ok;
    // Ends exec() with 1, the value ModalDialog reports.
    QObject::connect(ok, &QPushButton::clicked, window.get(), [w = window.get()] { w->done(1); });
    dialog->window = std::move(window);
}

// Standard output at the headless display: the About box is its text lines.
void PrintChangedItems(OpaqueDialogRef* dialog) {
    // The map is ordered by index, so lines print in ascending item order.
    for (const auto& [index, item] : dialog->items) {
        // Empty items print nothing, which is why a headless dialog can create its items before
        // their texts are set.
        if (item.text.empty()) continue;
        std::string line = MacRomanToUtf8(reinterpret_cast<const unsigned char*>(item.text.data()),
                                          item.text.size());
        auto printed = dialog->printed.find(index);
        // Unchanged texts are skipped, so repeated DrawDialog calls print each new text once.
        if (printed != dialog->printed.end() && printed->second == line) continue;
        dialog->printed[index] = line;
        std::fprintf(stdout, "%s\n", line.c_str());
    }
    std::fflush(stdout);
}

// The window that carries the menu bar: the application has no other, and a
// Linux menu bar needs one. Closing it is choosing Quit.
class MenuBarWindow final : public QMainWindow {
  protected:
    // The window stays open; whether the application ends is left to the Quit command's handler.
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        HICommand quit{0, kHICommandQuit, {nullptr, 0}};
        ProcessHICommand(&quit);
    }
};

void SendCommand(UInt32 commandID) {
    HICommand command{0, commandID, {nullptr, 0}};
    ProcessHICommand(&command);
}

bool SameCFString(CFStringRef a, const char* ascii) {
    return a != nullptr && CFStringCompare(a, CFSTR(ascii), 0) == kCFCompareEqualTo;
}

}  // namespace

// Other dialog IDs give nullptr, and so does the progress dialog at any display other than the
// window display.
DialogRef GetNewDialog(SInt16 dialogID, void*, WindowRef) {
    if (dialogID != kAboutDialogID && dialogID != kProgressDialogID) return nullptr;
    // The progress window is a window or nothing: the headless display has
    // its own status line.
    if (dialogID == kProgressDialogID && CurrentDisplay() != kDisplayWindow) return nullptr;
    // Reuses the hidden spare, which DisposeDialog has already emptied, and makes it the front
    // dialog.
    if (dialogID == kProgressDialogID && spareProgressDialog != nullptr) {
        frontDialog = std::exchange(spareProgressDialog, nullptr);
        return frontDialog;
    }
    auto* dialog = new OpaqueDialogRef;
    dialog->resourceID = dialogID;
    if (dialogID == kProgressDialogID) {
        BuildProgressWindow(dialog);
    } else if (CurrentDisplay() == kDisplayWindow) {
        BuildAboutWindow(dialog);
    } else {
        // The items exist; only texts that are set print.
        dialog->items[1];
        dialog->items[2];
        dialog->items[10];
    }
    frontDialog = dialog;
    return dialog;
}

// A progress dialog with a window is kept only when no spare exists yet. Any other dialog is
// deleted, and its unique_ptr deletes its window.
void DisposeDialog(DialogRef dialog) {
    if (dialog == nullptr) return;
    if (frontDialog == dialog) frontDialog = nullptr;
    if (dialog->resourceID == kProgressDialogID && dialog->window &&
        spareProgressDialog == nullptr) {
        // Kept for the next search, hidden and emptied as a new one would be.
        dialog->window->hide();
        for (auto& [index, item] : dialog->items) {
            // The captions (odd items) stay; the values (even) are emptied.
            if (item.label == nullptr || index % 2 != 0) continue;
            item.text.clear();
            // An eliding label is cleared through SetFullText; clearing only its shown text would
            // leave full_ to return on the next resize.
            if (auto* eliding = dynamic_cast<ElidingLabel*>(item.label)) {
                eliding->SetFullText(QString());
            } else {
                item.label->clear();
                item.label->setToolTip(QString());
            }
        }
        spareProgressDialog = dialog;
        return;
    }
    delete dialog;
}

// A dialog and its window are the same pointer, which ShowWindow casts back.
WindowRef GetDialogWindow(DialogRef dialog) {
    return reinterpret_cast<WindowRef>(dialog);
}

void ShowWindow(WindowRef window) {
    auto* dialog = reinterpret_cast<OpaqueDialogRef*>(window);
    if (dialog == nullptr) return;
    // Showing a dialog makes it the one ModalDialog runs.
    frontDialog = dialog;
    if (dialog->window) {
        dialog->window->show();
        dialog->window->raise();
        dialog->window->activateWindow();
    }
}

void GetDialogItem(DialogRef dialog, DialogItemIndex index, SInt16* itemType, Handle* itemHandle,
                   Rect* box) {
    // The outputs are reset first, so a null dialog or unknown index leaves zeros and nullptr.
    if (itemType != nullptr) *itemType = 0;
    if (itemHandle != nullptr) *itemHandle = nullptr;
    if (box != nullptr) *box = Rect{0, 0, 0, 0};
    if (dialog == nullptr) return;
    auto found = dialog->items.find(index);
    if (found == dialog->items.end()) return;
    DialogItem& item = found->second;
    // 4 means button and 8 means static text; no other type is reported.
    if (itemType != nullptr) *itemType = item.button != nullptr ? 4 : 8;  // button, static text
    if (itemHandle != nullptr) *itemHandle = reinterpret_cast<Handle>(&item);
    if (box != nullptr) {
        QWidget* widget = item.label != nullptr ? static_cast<QWidget*>(item.label) : item.button;
        if (widget != nullptr) {
            // QRect::bottom() and right() are inclusive, hence +1. For example, geometry x 10, y
            // 20, size 100 by 30 gives top 20, left 10, bottom 50, right 110.
            const QRect r = widget->geometry();
            *box = Rect{static_cast<SInt16>(r.top()), static_cast<SInt16>(r.left()),
                        static_cast<SInt16>(r.bottom() + 1), static_cast<SInt16>(r.right() + 1)};
        }
    }
}

namespace {

// Stores the raw Mac OS Roman bytes for GetDialogItemText and shows their UTF-8 form. A Mac
// carriage return becomes a Qt line break.
void SetItemBytes(DialogItem* item, const char* bytes, std::size_t size) {
    item->text.assign(bytes, size);
    std::string utf8 = MacRomanToUtf8(reinterpret_cast<const unsigned char*>(bytes), size);
    QString shown = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    shown.replace(QChar('\r'), QChar('\n'));
    if (auto* eliding = dynamic_cast<ElidingLabel*>(item->label)) {
        eliding->SetFullText(shown);
    } else if (item->label != nullptr) {
        item->label->setText(shown);
        // Only the word-wrapped criteria label gets the full text as a tooltip and a window that
        // grows to fit it.
        if (item->label->wordWrap()) {
            item->label->setToolTip(shown);
            FitWrappedText(item->label);
        }
    }
    if (item->button != nullptr) item->button->setText(shown);
}

// Copies the UTF-16 units directly into the QString's buffer; QChar and UniChar are both 16-bit
// units.
QString QStringOf(CFStringRef text) {
    const CFIndex length = CFStringGetLength(text);
    QString out(static_cast<qsizetype>(length), Qt::Uninitialized);
    CFStringGetCharacters(text, CFRangeMake(0, length), reinterpret_cast<UniChar*>(out.data()));
    return out;
}

}  // namespace

OSErr SetDialogItemUnicodeText(DialogRef dialog, DialogItemIndex index, CFStringRef text) {
    if (dialog == nullptr || text == nullptr) return paramErr;
    auto found = dialog->items.find(index);
    // Button items are refused here; SetControlData is the way to set their text.
    if (found == dialog->items.end() || found->second.button != nullptr) return errItemNotControl;
    DialogItem& item = found->second;
    const QString shown = QStringOf(text);
    const std::u16string_view units(reinterpret_cast<const char16_t*>(shown.utf16()),
                                    static_cast<std::size_t>(shown.size()));
    // Text with no Mac OS Roman form is shown in the widget but stored empty, so GetDialogItemText
    // then returns an empty string.
    if (!Utf16ToMacRoman(units, &item.text)) item.text.clear();
    if (auto* eliding = dynamic_cast<ElidingLabel*>(item.label)) {
        eliding->SetFullText(shown);
    } else if (item.label != nullptr) {
        item.label->setText(shown);
    }
    return noErr;
}

// A Pascal string: the length byte comes first, then that many bytes.
void SetDialogItemText(Handle itemHandle, ConstStr255Param text) {
    if (itemHandle == nullptr || text == nullptr) return;
    SetItemBytes(reinterpret_cast<DialogItem*>(itemHandle), reinterpret_cast<const char*>(text + 1),
                 text[0]);
}

void GetDialogItemText(Handle itemHandle, Str255 text) {
    if (text == nullptr) return;
    // The result is an empty Pascal string even when the handle is null.
    text[0] = 0;
    if (itemHandle == nullptr) return;
    const std::string& bytes = reinterpret_cast<DialogItem*>(itemHandle)->text;
    // Longer stored texts are cut to the 255 bytes a Str255 can hold.
    const std::size_t length = std::min<std::size_t>(bytes.size(), 255);
    text[0] = static_cast<unsigned char>(length);
    std::memcpy(text + 1, bytes.data(), length);
}

OSErr GetDialogItemAsControl(DialogRef dialog, SInt16 index, ControlRef* control) {
    if (control == nullptr) return paramErr;
    *control = nullptr;
    if (dialog == nullptr) return paramErr;
    auto found = dialog->items.find(index);
    if (found == dialog->items.end()) return errItemNotControl;
    *control = reinterpret_cast<ControlRef>(&found->second);
    return noErr;
}

OSErr SetControlData(ControlRef control, SInt16, OSType tagName, Size size, const void* data) {
    if (control == nullptr || size < 0 || (size > 0 && data == nullptr)) return paramErr;
    // Only the static text tag is accepted; any other tag gives errItemNotControl.
    if (tagName != kControlStaticTextTextTag) return errItemNotControl;
    SetItemBytes(reinterpret_cast<DialogItem*>(control), static_cast<const char*>(data),
                 static_cast<std::size_t>(size));
    return noErr;
}

// With a window this only schedules a repaint; the headless display prints changed texts instead.
void DrawDialog(DialogRef dialog) {
    if (dialog == nullptr) return;
    if (dialog->window) {
        dialog->window->update();
    } else {
        PrintChangedItems(dialog);
    }
}

void ModalDialog(ModalFilterProcPtr, DialogItemIndex* itemHit) {
    // Without a window, for example at the headless display, the hit is item 1 at once.
    DialogItemIndex hit = 1;
    if (frontDialog != nullptr && frontDialog->window) {
        hit = static_cast<DialogItemIndex>(frontDialog->window->exec());
        // exec() returns 0 when it ends without done(), for example if the window is closed from
        // elsewhere; that is reported as item 1.
        if (hit <= 0) hit = 1;
    }
    if (itemHit != nullptr) *itemHit = hit;
}

OSStatus CreateNibReferenceWithCFBundle(CFBundleRef bundle, CFStringRef nibName, IBNibRef* outNib) {
    if (outNib == nullptr) return paramErr;
    *outNib = nullptr;
    // Only the nib named "Seekwright" exists, and only at the window display, so headless runs
    // build no menu bar.
    if (bundle == nullptr || CurrentDisplay() != kDisplayWindow) return nibNotFoundErr;
    if (!SameCFString(nibName, "Seekwright")) return nibNotFoundErr;
    *outNib = &applicationNib;
    return noErr;
}

OSStatus SetMenuBarFromNib(IBNibRef nib, CFStringRef name) {
    if (nib != &applicationNib || !SameCFString(name, "MenuBar")) return nibNotFoundErr;
    if (CurrentDisplay() != kDisplayWindow) return nibNotFoundErr;
    // The window is built only once; later calls just show it again.
    if (menuBarWindow == nullptr) {
        auto* window = new MenuBarWindow;
        window->setObjectName(QStringLiteral("MenuBar"));
        window->setWindowTitle(QStringLiteral("Seekwright"));
        auto* text = new QLabel(QStringLiteral("Seekwright is waiting for scripts."));
        text->setMargin(16);
        window->setCentralWidget(text);
        QMenu* menu = window->menuBar()->addMenu(QStringLiteral("&Seekwright"));
        QAction* about = menu->addAction(QStringLiteral("&About Seekwright"));
        about->setObjectName(QStringLiteral("abou"));
        QObject::connect(about, &QAction::triggered, [] { SendCommand(kHICommandAbout); });
        menu->addSeparator();
        QAction* quit = menu->addAction(QStringLiteral("&Quit Seekwright"));
        quit->setObjectName(QStringLiteral("quit"));
        quit->setShortcut(QKeySequence::Quit);
        QObject::connect(quit, &QAction::triggered, [] { SendCommand(kHICommandQuit); });
        menuBarWindow = window;
    }
    menuBarWindow->show();
    return noErr;
}

// Nothing to release: the only nib reference points to a static object.
void DisposeNibReference(IBNibRef) {}

// width is in pixels of the application font. The text is converted from Mac OS Roman, shortened
// by Qt, and converted back.
SInt16 TruncText(SInt16 width, Ptr text, SInt16* length, SInt16 truncWhere) {
    if (text == nullptr || length == nullptr || *length < 0) return paramErr;
    // The headless display has no font to measure with, so its texts are never shortened.
    if (CurrentDisplay() != kDisplayWindow || width <= 0) return NotTruncated;
    const std::string utf8 = MacRomanToUtf8(reinterpret_cast<const unsigned char*>(text),
                                            static_cast<std::size_t>(*length));
    const QString full = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    const QFontMetrics metrics(QApplication::font());
    if (metrics.horizontalAdvance(full) <= width) return NotTruncated;
    const QString elided = metrics.elidedText(
        full, truncWhere == truncMiddle ? Qt::ElideMiddle : Qt::ElideRight, width);
    std::string roman;
    const std::u16string_view units(reinterpret_cast<const char16_t*>(elided.utf16()),
                                    static_cast<std::size_t>(elided.size()));
    // Every character came from Mac OS Roman, and the ellipsis is 0xC9.
    if (!Utf16ToMacRoman(units, &roman) || roman.size() > static_cast<std::size_t>(*length)) {
        return NotTruncated;
    }
    std::memcpy(text, roman.data(), roman.size());
    *length = static_cast<SInt16>(roman.size());
    return Truncated;
}

OSStatus RegisterAppearanceClient() {
    return noErr;
}
void InitCursor() {}
void SetQDGlobalsRandomSeed(SInt32 seed) {
    // Seeds std::rand, the generator this call seeds here.
    std::srand(static_cast<unsigned>(seed));
}

namespace swqt {
void CloseMenuBarWindow() {
    // The QPointer may already be null, and deleting nullptr does nothing. The spare dialog's
    // unique_ptr deletes the hidden progress window with it.
    delete menuBarWindow.data();
    delete std::exchange(spareProgressDialog, nullptr);
}
}  // namespace swqt
