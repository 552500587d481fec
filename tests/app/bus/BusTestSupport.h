// What the tests over a private session bus share: the application in its
// own process, calls to it, and command-line tools run to the end.
#pragma once

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <cstdio>
#include <string>

#include "platform/AppleEvents.h"
#include "platform/BusService.h"
#include "platform/CoreFoundation.h"
#include "platform/Files.h"

namespace bustest {

inline const QString kName = QString::fromLatin1(kSeekwrightBusName);
inline const QString kPath = QString::fromLatin1(kSeekwrightObjectPath);
inline const QString kInterface = QString::fromLatin1(kSeekwrightInterface);

struct Desc {
    AEDesc d;
    Desc() { AEInitializeDesc(&d); }
    ~Desc() { AEDisposeDesc(&d); }
};

inline bool NameOwned() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(kName).value();
}

// The process that owns the name, 0 when none does.
inline qint64 NameOwnerPid() {
    const QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(kName);
    return pid.isValid() ? pid.value() : 0;
}

// Waits (bounded) until nobody owns the name. A killed application's name is
// released only when the bus notices that its connection closed, which may
// come after the process is gone.
inline bool NameReleased() {
    QDeadlineTimer deadline(10000);
    while (NameOwned()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(10);
    }
    return true;
}

// `seekwright app --headless` in its own process.
class AppProcess {
  public:
    // With `offscreenWindows`, the window display on Qt's offscreen platform:
    // alerts are modal boxes that nobody clicks.
    explicit AppProcess(bool offscreenWindows = false) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (offscreenWindows)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process_.setProcessEnvironment(env);
        process_.start(
            QStringLiteral(SW_APP_HOST),
            offscreenWindows ? QStringList() : QStringList{QStringLiteral("--headless")});
        process_.waitForStarted(10000);
    }
    ~AppProcess() {
        // What the application said, where a failing test's output keeps it.
        if (::testing::Test::HasFailure()) {
            std::fprintf(stderr, "--- the application's standard error:\n%s---\n",
                         Errors().c_str());
        }
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
            // The next test's application must find the name free, not still
            // held for this one (it would end as a second instance).
            EXPECT_TRUE(NameReleased()) << "the name outlived the application";
        }
    }
    // Waits (bounded) until this process, not one that is going away, owns
    // the name.
    bool WaitUntilReady() {
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            if (NameOwnerPid() == process_.processId()) return true;
            if (process_.state() == QProcess::NotRunning) return false;
            QThread::msleep(20);
        }
        return false;
    }
    QProcess& process() { return process_; }
    // Standard error gathered so far (and kept).
    std::string Errors() {
        errors_ += process_.readAllStandardError().toStdString();
        return errors_;
    }

  private:
    QProcess process_;
    std::string errors_;
};

inline QDBusMessage Call(const QString& interface, const QString& member,
                         const QVariantList& args) {
    QDBusMessage call = QDBusMessage::createMethodCall(kName, kPath, interface, member);
    call.setArguments(args);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 60000);
}

inline std::string RunTool(const QString& program, const QStringList& args, int* status) {
    QProcess process;
    process.start(program, args);
    process.waitForFinished(60000);
    *status = process.exitCode();
    return (process.readAllStandardOutput() + process.readAllStandardError()).toStdString();
}

// An existing item's colon path, as a build string names it.
inline std::string ColonPath(const std::string& posix) {
    FSRef ref;
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(posix.c_str()), &ref, nullptr), noErr)
        << posix;
    CFURLRef url = CFURLCreateFromFSRef(nullptr, &ref);
    if (url == nullptr) return {};
    CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLHFSPathStyle);
    char buffer[1024] = {};
    CFStringGetCString(path, buffer, sizeof buffer, kCFStringEncodingUTF8);
    CFRelease(path);
    CFRelease(url);
    return buffer;
}

}  // namespace bustest
