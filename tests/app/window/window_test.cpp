// The window display: the menu bar, the About box (dialog 130) and
// StandardAlert as real Qt widgets. Runs on Qt's offscreen platform, or on a
// real display (xvfb-run); with SW_SCREENSHOT_DIR set it saves what it shows.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "app/Application.h"
#include "app/ProgressDialog.h"
#include "platform/EventLoop.h"
#include "platform/Events.h"
#include "platform/Files.h"
#include "platform/dbus/FindRequest.h"
#include "text/Alerts.h"
#include "text/TextUtils.h"

namespace {

// Does nothing unless SW_SCREENSHOT_DIR is set and non-empty. Otherwise it first sizes the widget
// to its layout so the grab holds all of its content, then saves the image under that file name. A
// failed save is reported as a non-fatal failure that names the path.
void SaveScreenshot(QWidget* widget, const char* name) {
    const char* dir = std::getenv("SW_SCREENSHOT_DIR");
    if (dir == nullptr || dir[0] == '\0') return;
    widget->adjustSize();
    const QString path = QString::fromUtf8(dir) + QLatin1Char('/') + QString::fromLatin1(name);
    EXPECT_TRUE(widget->grab().save(path)) << path.toStdString();
}

// Runs `inspect` on the modal window once it is up; it must close it. If
// nothing modal appears, the test fails rather than hangs.
void WhenModalAppears(std::function<void(QWidget*)> inspect) {
    // The timer has no parent and frees itself with deleteLater after its last tick. tries is
    // shared, so every copy of the lambda counts the same attempts.
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, inspect] {
        QWidget* modal = QApplication::activeModalWidget();
        // Polls every 10 ms and gives up after 1000 empty polls, about ten seconds. Stopping
        // before inspect runs keeps this timer from firing again while the modal window is still
        // up.
        if (modal == nullptr && ++*tries < 1000) return;
        timer->stop();
        timer->deleteLater();
        if (modal == nullptr) {
            ADD_FAILURE() << "no modal window appeared";
            // Closing any open dialogs lets a blocking call in the test body return instead of
            // waiting forever.
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (qobject_cast<QDialog*>(widget) != nullptr) widget->close();
            }
            return;
        }
        inspect(modal);
    });
    timer->start();
}

// Returns the top-level widget named "MenuBar" as a QMainWindow. It is null if there is no such
// widget or it is not a QMainWindow.
QMainWindow* MenuBarWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("MenuBar"))
            return qobject_cast<QMainWindow*>(widget);
    }
    return nullptr;
}

// Searches the whole menu-bar window for an action with this object name. It is null when either
// the window or the action is missing.
QAction* MenuAction(const char* name) {
    QMainWindow* window = MenuBarWindow();
    return window != nullptr ? window->findChild<QAction*>(QString::fromLatin1(name)) : nullptr;
}

// Quit tests clear the global keepRunning, so it is set back after every test; the About box test
// expects it still true.
class WindowDisplay : public ::testing::Test {
  protected:
    void TearDown() override { keepRunning = true; }
};

TEST_F(WindowDisplay, IsChosenAndCarriesTheMenuBar) {
    EXPECT_EQ(CurrentDisplay(), kDisplayWindow);
    QMainWindow* window = MenuBarWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    ASSERT_NE(MenuAction("abou"), nullptr);
    ASSERT_NE(MenuAction("quit"), nullptr);
    // The quit item must use the platform's standard Quit key sequence, not a fixed key.
    EXPECT_EQ(MenuAction("quit")->shortcut(), QKeySequence(QKeySequence::Quit));
}

TEST_F(WindowDisplay, QuitMenuItemSendsTheQuitCommand) {
    // trigger runs the slot synchronously, so keepRunning is already cleared when it is checked.
    MenuAction("quit")->trigger();
    EXPECT_FALSE(keepRunning);
}

TEST_F(WindowDisplay, ClosingTheMenuBarWindowIsQuit) {
    MenuBarWindow()->close();
    EXPECT_FALSE(keepRunning);
    // Closing the window is turned into the quit command and refused, so the window stays visible.
    EXPECT_TRUE(MenuBarWindow()->isVisible());
}

TEST_F(WindowDisplay, AboutBoxShowsTheVersionInItem10UntilItem1) {
    QString versionText;
    bool sawOkButton = false;
    // Armed before the trigger, because the trigger blocks in the box's modal loop; the callback
    // runs from the timer inside that loop.
    WhenModalAppears([&](QWidget* modal) {
        EXPECT_EQ(modal->objectName(), QStringLiteral("dialog130"));
        auto* item10 = modal->findChild<QLabel*>(QStringLiteral("item10"));
        auto* item1 = modal->findChild<QPushButton*>(QStringLiteral("item1"));
        if (item10 != nullptr) versionText = item10->text();
        sawOkButton = item1 != nullptr && item1->text() == QLatin1String("OK");
        SaveScreenshot(modal, "about-box.png");
        if (item1 != nullptr) item1->click();
    });
    MenuAction("abou")->trigger();  // returns once item 1 closed the box
    // SW_PROJECT_VERSION is a string literal, joined to "Version " at compile time.
    EXPECT_EQ(versionText.toStdString(), "Version " SW_PROJECT_VERSION);
    EXPECT_TRUE(sawOkButton);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(keepRunning);
}

TEST_F(WindowDisplay, AboutBoxReadsNotAvailableWithoutVersion) {
    Str255 saved;
    // Copies the whole Str255 global so it can be put back after the box has shown the Pascal
    // string "n/a".
    std::memcpy(saved, versionString, sizeof saved);
    CToPString("n/a", versionString);
    QString versionText;
    WhenModalAppears([&](QWidget* modal) {
        if (auto* item10 = modal->findChild<QLabel*>(QStringLiteral("item10"))) {
            versionText = item10->text();
        }
        // The close box (Escape) is the default item 1 too.
        modal->close();
    });
    ShowAboutBox();
    // Restored right after the box closes and before any check, so later tests see the real
    // version.
    std::memcpy(versionString, saved, sizeof saved);
    EXPECT_EQ(versionText, QStringLiteral("Version n/a"));
}

TEST_F(WindowDisplay, AlertsAreModalBoxesWithOneOKButton) {
    struct Row {
        const char* name;
        AlertType type;
        QMessageBox::Icon icon;
        const char* text;
        const char* explanation;  // nullptr: none
        const char* screenshot;
    };
    const Row rows[] = {
        {"stop", kAlertStopAlert, QMessageBox::Critical,
         "Could not allocate storage for item list.",
         "SeekwrightHandler() -> AECreateList() error: -108", "stop-alert.png"},
        {"caution", kAlertCautionAlert, QMessageBox::Warning, "The search was aborted.",
         "Results may be incomplete.", nullptr},
        {"plain", kAlertPlainAlert, QMessageBox::NoIcon, "Search Results:", nullptr, nullptr},
        {"stop without explanation", kAlertStopAlert, QMessageBox::Critical,
         "This application is only supported on Mac OS X.", nullptr, nullptr},
    };
    // Each row builds fresh Pascal strings. The explanation is passed only when the row has one,
    // and a null explanation must show as empty informative text.
    for (const Row& row : rows) {
        Str255 text;
        Str255 explanation;
        CToPString(row.text, text);
        if (row.explanation != nullptr) CToPString(row.explanation, explanation);
        // Capturing by reference is sound because StandardAlert blocks until this callback clicks
        // OK, still within the same iteration.
        WhenModalAppears([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr) << row.name;
            EXPECT_EQ(box->text().toStdString(), row.text) << row.name;
            EXPECT_EQ(box->informativeText().toStdString(),
                      row.explanation != nullptr ? row.explanation : "")
                << row.name;
            EXPECT_EQ(box->icon(), row.icon) << row.name;
            ASSERT_EQ(box->buttons().size(), 1) << row.name;
            EXPECT_EQ(box->standardButton(box->buttons().at(0)), QMessageBox::Ok) << row.name;
            if (row.screenshot != nullptr) SaveScreenshot(box, row.screenshot);
            box->buttons().at(0)->click();
        });
        SInt16 hit = 0;
        // StandardAlert returns noErr and reports the clicked item through hit; the one button
        // must map to kAlertStdAlertOKButton.
        EXPECT_EQ(StandardAlert(row.type, text, row.explanation != nullptr ? explanation : nullptr,
                                &alertParams, &hit),
                  noErr)
            << row.name;
        EXPECT_EQ(hit, kAlertStdAlertOKButton) << row.name;
    }
}

TEST_F(WindowDisplay, RomanTextIsShownAsUnicode) {
    // 0x8E is é and 0xF0 the Apple logo in Mac OS Roman; a return breaks the line.
    const unsigned char text[] = {10, 'c', 'a', 'f', 0x8E, ' ', 0xF0, '-', '.', '\r', 'x'};
    QString shown;
    WhenModalAppears([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box != nullptr) shown = box->text();
        if (box != nullptr) box->buttons().at(0)->click();
    });
    StandardAlert(kAlertStopAlert, text, nullptr, &alertParams, &alertItemHit);
    // Besides the character conversion, the Roman return (\r) must come out as a newline.
    EXPECT_EQ(shown, QString::fromUtf8("caf\xC3\xA9 \xEF\xA3\xBF-.\nx"));
}

// Finds the top-level window named "dialog129" and returns its label named "item" plus the number,
// e.g. item12. Closed windows still exist, so they are found too. It is null only if the window or
// the label does not exist.
QLabel* ProgressItem(int item) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("dialog129")) {
            return widget->findChild<QLabel*>(QStringLiteral("item%1").arg(item));
        }
    }
    return nullptr;
}

CFStringRef Utf8String(const char* text) {
    // Create rule: the caller owns the string, and each test releases it with CFRelease.
    return CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8);
}

// Waits until the progress window may redraw again.
void WaitForRedraw() {
    // Sleeps in 5 ms steps until more than kProgressRedrawTicks ticks have passed, so the next
    // Update is not skipped by the redraw rate. Unsigned subtraction still gives the elapsed ticks
    // if the counter wraps.
    const UInt32 start = TickCount();
    while (TickCount() - start < kProgressRedrawTicks + 1) QThread::msleep(5);
}

TEST_F(WindowDisplay, ProgressWindowShowsTheSearchAndChangesOnlyWhatChanged) {
    ProgressDialogDisplay display;
    // Clears any pending Command-period before the window opens, so the key checks below start
    // from a known state.
    ClearCommandPeriod();
    display.Open();
    ASSERT_NE(progressDialog, nullptr);
    QLabel* folder = ProgressItem(4);
    ASSERT_NE(folder, nullptr);
    QWidget* window = folder->window();
    EXPECT_TRUE(window->isVisible());
    // The progress window is not modal, so the search can run while it is shown.
    EXPECT_FALSE(window->isModal());

    const std::string longPath =
        "/srv/share/projects/" + std::string(40, 'x') + "/deep/er/and/deeper/still/the-end";
    CFStringRef path = Utf8String(longPath.c_str());
    CFStringRef name = Utf8String("caf\xC3\xA9.txt");
    CFStringRef cyrillic = Utf8String("\xD0\x96uk.txt");
    // Arguments: folder, item name, files scanned, folders scanned, files matched, folders
    // matched, criteria.
    display.Update(path, name, 0, 0, 0, 0, "name contains caf, with: files");
    // The first update writes everything, counts of 0 too.
    const QString shownPath = folder->text();
    // A path too wide for its label is cut in the middle with U+2026. Both ends are kept, the
    // result is shorter than the original, and it fits the label's contents width.
    EXPECT_TRUE(shownPath.contains(QChar(0x2026))) << shownPath.toStdString();
    EXPECT_TRUE(shownPath.startsWith(QLatin1String("/srv"))) << shownPath.toStdString();
    EXPECT_TRUE(shownPath.endsWith(QLatin1String("the-end"))) << shownPath.toStdString();
    EXPECT_LT(shownPath.size(), static_cast<qsizetype>(longPath.size()));
    EXPECT_LE(folder->fontMetrics().horizontalAdvance(shownPath), folder->contentsRect().width());
    EXPECT_EQ(ProgressItem(6)->text(), QString::fromUtf8("caf\xC3\xA9.txt"));
    // Items 8, 10, 12 and 14 are the four counts.
    for (int item : {8, 10, 12, 14}) EXPECT_EQ(ProgressItem(item)->text(), "0") << item;
    EXPECT_EQ(ProgressItem(16)->text(), QStringLiteral("name contains caf, with: files"));

    // A wider window shows more of the same path.
    window->resize(window->width() + 300, window->height());
    // Lets the resize reach the labels so the path is cut again for the new width.
    QApplication::processEvents();
    EXPECT_GT(folder->text().size(), shownPath.size()) << folder->text().toStdString();

    // Unchanged texts are not written again (a mark left in item 4 stays);
    // the criteria go in once per window; a name Mac OS Roman cannot write
    // is shown in Unicode.
    folder->setText(QStringLiteral("mark"));
    // Without the wait, this Update could fall inside the redraw interval and be skipped, and the
    // unchanged-text check would then pass for the wrong reason.
    WaitForRedraw();
    // Mapping traced from the checks: item 12 shows files scanned (7), item 8 folders scanned (2),
    // item 14 files matched (1) and item 10 folders matched (0).
    display.Update(path, cyrillic, 7, 2, 1, 0, "other criteria");
    EXPECT_EQ(folder->text(), QStringLiteral("mark"));
    EXPECT_EQ(ProgressItem(6)->text(), QString::fromUtf8("\xD0\x96uk.txt"));
    EXPECT_EQ(ProgressItem(8)->text(), "2");
    EXPECT_EQ(ProgressItem(12)->text(), "7");
    EXPECT_EQ(ProgressItem(14)->text(), "1");
    // The criteria keep the first value, because they are written only once per window.
    EXPECT_EQ(ProgressItem(16)->text(), QStringLiteral("name contains caf, with: files"));

    // The user cannot close it; Escape, Control-period and the Stop button
    // are Command-period.
    window->close();
    // close() is refused, so the window is still visible.
    EXPECT_TRUE(window->isVisible());
    struct Row {
        const char* name;
        std::function<void()> press;
    };
    const Row rows[] = {
        {"escape",
         [&] {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(window, &key);
         }},
        {"control-period",
         [&] {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Period, Qt::ControlModifier);
             QApplication::sendEvent(window, &key);
         }},
        {"stop button",
         [&] {
             auto* stop = window->findChild<QPushButton*>(QStringLiteral("stop"));
             ASSERT_NE(stop, nullptr);
             EXPECT_EQ(stop->text(), QStringLiteral("Stop"));
             stop->click();
         }},
    };
    // Clearing before each press keeps a period bit left by an earlier row from counting for this
    // one.
    for (const Row& row : rows) {
        ClearCommandPeriod();
        row.press();
        KeyMap keys;
        GetKeys(keys);
        // KeyMap is an array of 32-bit words: key k is bit k % 32 of word k / 32.
        EXPECT_TRUE(keys[kVirtualPeriodKey / 32] & (1u << (kVirtualPeriodKey % 32))) << row.name;
    }
    // Cleared again so the pending Command-period does not stop later searches.
    ClearCommandPeriod();

    display.Close();
    // Close clears the global progressDialog, but the Qt window remains, hidden and emptied, so
    // ProgressItem still finds it.
    EXPECT_EQ(progressDialog, nullptr);
    EXPECT_FALSE(window->isVisible());
    display.Update(path, name, 1, 1, 1, 1, "x");  // no window: nothing happens
    EXPECT_EQ(ProgressItem(12)->text(), QString()) << "a closed window is emptied";

    // The next search shows a window as empty as a new one.
    display.Open();
    ASSERT_NE(progressDialog, nullptr);
    EXPECT_TRUE(ProgressItem(4)->window()->isVisible());
    for (int item : {4, 6, 8, 10, 12, 14, 16})
        EXPECT_EQ(ProgressItem(item)->text(), QString()) << item;
    // The criteria tooltip is reset along with the text, while the fixed label in item 15 keeps
    // its caption.
    EXPECT_EQ(ProgressItem(16)->toolTip(), QString());
    EXPECT_EQ(ProgressItem(15)->text(), QStringLiteral("Criteria:"));
    display.Update(path, name, 5, 1, 0, 0, "again");
    // The new window takes criteria again on its first update.
    EXPECT_EQ(ProgressItem(16)->text(), QStringLiteral("again"));
    EXPECT_EQ(ProgressItem(12)->text(), "5");
    display.Close();
    CFRelease(path);
    CFRelease(name);
    CFRelease(cyrillic);
}

// Deep paths and long names are shortened in the middle to the items' width;
// names in any script are shown as they are (the screenshots in docs/).
TEST_F(WindowDisplay, ProgressWindowShowsAnyNameWithinItsWidth) {
    struct Row {
        const char* name;
        const char* folder;
        const char* item;
        const char* screenshot;
    };
    const Row rows[] = {
        {"deep path, long name",
         "/home/alex/Projects/2026/Clients/Northwind Traders/Annual review/Drafts/"
         "Chapter 7 - Regional figures/Appendices/Tables and charts",
         "Quarterly report for the northern region, second draft with comments from the "
         "finance team (final).txt",
         "progress-window.png"},
        {"japanese",
         "/home/yuki/\xE3\x83\x89\xE3\x82\xAD\xE3\x83\xA5\xE3\x83\xA1\xE3\x83\xB3"
         "\xE3\x83\x88/\xE5\xA0\xB1\xE5\x91\x8A\xE6\x9B\xB8",
         "\xE5\x9B\x9B\xE5\x8D\x8A\xE6\x9C\x9F\xE5\xA0\xB1\xE5\x91\x8A\xE6\x9B\xB8.txt",
         "progress-window-japanese.png"},
    };
    for (const Row& row : rows) {
        ProgressDialogDisplay display;
        display.Open();
        ASSERT_NE(progressDialog, nullptr) << row.name;
        CFStringRef folder = Utf8String(row.folder);
        CFStringRef item = Utf8String(row.item);
        display.Update(folder, item, 12840, 311, 27, 2,
                       "name contains report, with: files and folders, in: home");
        QApplication::processEvents();
        // Checks two labels in turn: item 4 against the folder and item 6 against the item name.
        for (auto [index, full] : {std::pair{4, row.folder}, std::pair{6, row.item}}) {
            QLabel* label = ProgressItem(index);
            const QString whole = QString::fromUtf8(full);
            const QString shown = label->text();
            // Every label must fit its contents width, whether or not it was shortened.
            EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width())
                << row.name << " item " << index;
            if (shown != whole) {
                // Shortened in the middle: both ends are kept.
                const qsizetype cut = shown.indexOf(QChar(0x2026));
                ASSERT_GT(cut, 0) << row.name << " item " << index << ": " << shown.toStdString();
                EXPECT_TRUE(whole.startsWith(shown.left(cut))) << row.name << " item " << index;
                EXPECT_TRUE(whole.endsWith(shown.mid(cut + 1))) << row.name << " item " << index;
            }
        }
        // Counts are never shortened.
        EXPECT_EQ(ProgressItem(12)->text(), "12840") << row.name;
        SaveScreenshot(ProgressItem(4)->window(), row.screenshot);
        display.Close();
        CFRelease(folder);
        CFRelease(item);
    }
}

// However fast updates come, the window redraws at most once per
// kProgressRedrawTicks; Finish always shows the final counts.
TEST_F(WindowDisplay, ProgressWindowRedrawsAtItsRateAndEndsOnTheFinalCounts) {
    ProgressDialogDisplay display;
    display.Open();
    ASSERT_NE(progressDialog, nullptr);
    CFStringRef path = Utf8String("/tmp");
    CFStringRef name = Utf8String("item");
    std::set<QString> shown;
    const UInt32 start = TickCount();
    constexpr int kUpdates = 200000;
    for (int i = 0; i < kUpdates; ++i) {
        display.Update(path, name, i, 0, 0, 0, "criteria");
        shown.insert(ProgressItem(12)->text());
    }
    const UInt32 elapsed = TickCount() - start;
    // At most one new text per redraw interval plus the first. For example, if elapsed is 3 ×
    // kProgressRedrawTicks, there are at most 4 distinct values.
    EXPECT_LE(shown.size(), elapsed / kProgressRedrawTicks + 1)
        << shown.size() << " redraws in " << elapsed << " ticks";
    // With this many updates in a tight loop, the last one falls inside an interval and is not
    // drawn; only Finish must show it.
    EXPECT_NE(ProgressItem(12)->text(), QString::number(kUpdates - 1)) << "every update was drawn";
    // Finish draws at once, regardless of the redraw rate.
    display.Finish(kUpdates, 3, 2, 1);
    EXPECT_EQ(ProgressItem(12)->text(), QString::number(kUpdates));
    EXPECT_EQ(ProgressItem(8)->text(), "3");
    EXPECT_EQ(ProgressItem(14)->text(), "2");
    EXPECT_EQ(ProgressItem(10)->text(), "1");
    display.Close();
    CFRelease(path);
    CFRelease(name);
}

// Criteria that wrap get every line they need: the window grows for them.
TEST_F(WindowDisplay, LongCriteriaWrapWithoutBeingCut) {
    ProgressDialogDisplay display;
    display.Open();
    ASSERT_NE(progressDialog, nullptr);
    std::string criteria;
    // Forty pieces of 23 or 24 characters give 950 characters, far more than one line.
    for (int i = 0; i < 40; ++i) criteria += "name contains report" + std::to_string(i) + ", ";
    CFStringRef path = Utf8String("/tmp");
    // The same string serves as both folder and item name.
    display.Update(path, path, 0, 0, 0, 0, criteria.c_str());
    QApplication::processEvents();
    QLabel* item16 = ProgressItem(16);
    ASSERT_NE(item16, nullptr);
    // The criteria are neither shortened nor cut: the label and its tooltip both hold the whole
    // text.
    EXPECT_EQ(item16->text().toStdString(), criteria);
    EXPECT_EQ(item16->toolTip().toStdString(), criteria);
    // The label must be at least as tall as its wrapped text needs at its current width.
    EXPECT_GE(item16->height(), item16->heightForWidth(item16->width()))
        << "the wrapped criteria are cut";
    EXPECT_GT(item16->height(), 3 * item16->fontMetrics().height()) << "not wrapped";
    display.Close();
    CFRelease(path);
}

// The display that records what the window shows as it closes.
class RecordingDisplay final : public ProgressDisplay {
  public:
    void Open() override { window_.Open(); }
    void Update(CFStringRef folderPath, CFStringRef itemName, SInt32 filesScanned,
                SInt32 foldersScanned, SInt32 filesMatched, SInt32 foldersMatched,
                const char* criteria) override {
        window_.Update(folderPath, itemName, filesScanned, foldersScanned, filesMatched,
                       foldersMatched, criteria);
    }
    void Finish(SInt32 filesScanned, SInt32 foldersScanned, SInt32 filesMatched,
                SInt32 foldersMatched) override {
        window_.Finish(filesScanned, foldersScanned, filesMatched, foldersMatched);
    }
    void Close() override {
        for (int item : {8, 10, 12, 14}) {
            QLabel* label = ProgressItem(item);
            shown[item] = label != nullptr ? label->text().toLong() : -1;
        }
        window_.Close();
    }
    // Item number to the count it showed at close; -1 if the label was missing, and 0 if its text
    // was not a number.
    std::map<int, long> shown;

  private:
    ProgressDialogDisplay window_;
};

TEST_F(WindowDisplay, CountsShownAtTheEndAreTheSummarys) {
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const std::filesystem::path root = temporary.path().toStdString();
    // 7 folders of 300 files each. Files with f % 3 == 0 (0, 3, …, 297) end in .txt, giving 100
    // per folder: 700 matches out of 2,100 files.
    for (int d = 0; d < 7; ++d) {
        const std::filesystem::path folder = root / ("d" + std::to_string(d));
        std::filesystem::create_directory(folder);
        for (int f = 0; f < 300; ++f)
            std::ofstream(folder / ("f" + std::to_string(f) + (f % 3 == 0 ? ".txt" : ".dat")));
    }
    QVariantMap parameters;
    parameters.insert(QStringLiteral("in folders"), QStringList{QString::fromStdString(root)});
    parameters.insert(QStringLiteral("subfolders"), true);
    parameters.insert(QStringLiteral("name ends with"), QStringList{QStringLiteral(".txt")});
    parameters.insert(QStringLiteral("display"), true);
    parameters.insert(QStringLiteral("results"), true);
    AppleEvent event, reply;
    AEInitializeDesc(&event);
    QString problem;
    // On failure, problem holds the reason, which is printed with the assertion.
    ASSERT_TRUE(swbus::BuildFindEvent(parameters, &event, &problem)) << problem.toStdString();
    AEInitializeDesc(&reply);  // AEProcessAppleEvent makes the reply

    RecordingDisplay recording;
    // SetProgressDisplay returns the display it replaces, which is put back after the search.
    ProgressDisplay* previous = SetProgressDisplay(&recording);
    // The summary is the one alert expected; any other fails the test.
    QString summary;
    // Any alert other than the summary is clicked away and counted as a failure. The callback then
    // re-arms itself, so the search still reaches the summary instead of hanging.
    std::function<void(QWidget*)> answer = [&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        const bool isSummary = box->text() == QLatin1String("Search Results:");
        if (isSummary) summary = box->informativeText();
        EXPECT_TRUE(isSummary) << box->text().toStdString() << ": "
                               << box->informativeText().toStdString();
        box->buttons().at(0)->click();
        if (!isSummary) WhenModalAppears(answer);
    };
    WhenModalAppears(answer);
    // The whole search runs inside this call; its alerts appear within it and are answered from
    // the timer.
    EXPECT_EQ(AEProcessAppleEvent(&event, &reply), noErr);
    SetProgressDisplay(previous);
    AEDisposeDesc(&event);
    AEDisposeDesc(&reply);

    // 7 folders and 2,100 files scanned; 700 files matched.
    EXPECT_EQ(recording.shown[8], 7);
    EXPECT_EQ(recording.shown[10], 0);
    EXPECT_EQ(recording.shown[12], 2100);
    EXPECT_EQ(recording.shown[14], 700);
    // matched = 0 + 700 and scanned = 7 + 2100, so the summary must begin "700 items matched out
    // of 2107 items scanned."
    const long matched = recording.shown[10] + recording.shown[14];
    const long scanned = recording.shown[8] + recording.shown[12];
    const QString expected =
        QStringLiteral("%1 items matched out of %2 items scanned.").arg(matched).arg(scanned);
    EXPECT_TRUE(summary.startsWith(expected))
        << summary.toStdString() << " / " << expected.toStdString();
}

}  // namespace

int main(int argc, char** argv) {
    // Windows need a display: Qt's offscreen platform unless one is given.
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        // Overwrite flag 0 keeps any QT_QPA_PLATFORM already set in the environment.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    ::testing::InitGoogleTest(&argc, argv);
    // Called after gtest has removed its own flags from argv. The run fails at once if the window
    // display was not chosen.
    if (InitDisplay(&argc, argv, false) != kDisplayWindow) {
        std::fprintf(stderr, "no window display\n");
        return 1;
    }
    if (!InitApplication()) return 1;
    // As the application starts: find requests from dictionaries, paths as files.
    ConnectFindRequests();
    if (InstallFileCoercions() != noErr) return 1;
    const int result = RUN_ALL_TESTS();
    // Runs after every test, once the display is no longer needed.
    ShutdownDisplay();
    return result;
}
