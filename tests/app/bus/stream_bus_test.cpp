// FindToFd: the matches written into a descriptor the caller passes.
#include <poll.h>
#include <unistd.h>

#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>
#include <QDeadlineTimer>
#include <algorithm>
#include <set>
#include <string>

#include "app/bus/BusTestSupport.h"
#include "platform/dbus/SearchStop.h"
#include "support/Fixtures.h"

using namespace bustest;

namespace {

constexpr int kFolders = 20;
constexpr int kFiles = 1000;

std::string MakeTree(const sw::test::TempDir& dir) {
    const std::string tree = dir / "tree";
    sw::test::MakeDir(tree);
    for (int d = 0; d < kFolders; ++d) {
        const std::string folder = tree + "/d" + std::to_string(d);
        sw::test::MakeDir(folder);
        for (int f = 0; f < kFiles; ++f) sw::test::WriteFile(folder + "/f" + std::to_string(f), "");
    }
    return tree;
}

// The shell's way in: busctl passes a pipe, Python reads it as it fills
// (more than a pipe holds, so the application must wait for its reader).
TEST(AppBusStream, PythonReadsEveryMatchFromAPipe) {
    sw::test::TempDir dir;
    const std::string tree = MakeTree(dir);
    AppProcess app;
    ASSERT_TRUE(app.WaitUntilReady()) << app.Errors();
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral(SW_SOURCE_DIR "/docs/examples/seekwright-find-to-fd.py"),
                  QString::fromStdString(tree)});
    if (!python.waitForStarted(10000)) GTEST_SKIP() << "python3 is not installed";
    ASSERT_TRUE(python.waitForFinished(60000));
    const std::string errors = python.readAllStandardError().toStdString();
    ASSERT_EQ(python.exitCode(), 0) << errors;
    const QList<QByteArray> lines = python.readAllStandardOutput().split('\n');
    std::set<std::string> paths;
    for (const QByteArray& line : lines)
        if (!line.isEmpty()) paths.insert(line.toStdString());
    EXPECT_EQ(paths.size(), std::size_t(kFolders * kFiles)) << errors;
    EXPECT_EQ(paths.count(tree + "/d7/f123"), 1u);
    EXPECT_NE(errors.find(std::to_string(kFolders * kFiles) + " matches; reply: (uint32 " +
                          std::to_string(kFolders * kFiles)),
              std::string::npos)
        << errors;
}

// Reads what the pipe holds within `ms`; false at its end or on an error.
bool ReadSome(int fd, std::string& into, int ms) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, ms) <= 0) return true;
    char buffer[65536];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(got));
    return true;
}

// The matches reach the descriptor as they are found, not when the search
// ends: the first arrive while it runs, so a Cancel sent then stops it, and
// the reply counts exactly what was written.
TEST(AppBusStream, MatchesArriveWhileTheSearchRuns) {
    sw::test::TempDir dir;
    const std::string tree = MakeTree(dir);
    AppProcess app;
    ASSERT_TRUE(app.WaitUntilReady()) << app.Errors();
    constexpr int kRoots = 1000;  // long enough to be stopped on a loaded machine
    QStringList roots;
    for (int i = 0; i < kRoots; ++i) roots << QString::fromStdString(tree);
    QVariantMap parameters;
    parameters.insert(QStringLiteral("in folders"), roots);
    parameters.insert(QStringLiteral("subfolders"), true);
    parameters.insert(QStringLiteral("name contains"), QStringList{QStringLiteral("f12")});
    const int whole = kRoots * kFolders * 11;  // f12 and f120 to f129 in each folder
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    QDBusMessage call = QDBusMessage::createMethodCall(kName, kPath, kInterface, "FindToFd");
    call.setArguments({parameters, QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))});
    ::close(ends[1]);
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, 120000);

    std::string bytes;
    QDeadlineTimer deadline(60000);
    while (bytes.find('\0') == std::string::npos && !deadline.hasExpired())
        ASSERT_TRUE(ReadSome(ends[0], bytes, 100)) << "the pipe ended before any match";
    ASSERT_NE(bytes.find('\0'), std::string::npos) << "no match within a minute";
    EXPECT_FALSE(pending.isFinished()) << "the first match came with the reply";

    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "cancel");
    QDBusMessage cancel = QDBusMessage::createMethodCall(
        kName, QString::fromLatin1(swbus::kSearchObjectPath), kInterface, "Cancel");
    cancel.setArguments({QString()});
    const QDBusMessage stopped = other.call(cancel, QDBus::Block, 10000);
    ASSERT_EQ(stopped.type(), QDBusMessage::ReplyMessage) << stopped.errorMessage().toStdString();
    EXPECT_TRUE(stopped.arguments().value(0).toBool()) << "no search was running";

    // Read on, or the application waits on a full pipe; the reply comes
    // after the last match is written.
    while (!pending.isFinished() && !deadline.hasExpired()) {
        if (!ReadSome(ends[0], bytes, 50)) break;
    }
    for (std::size_t before = 0; before != bytes.size();) {
        before = bytes.size();
        if (!ReadSome(ends[0], bytes, 200)) break;
    }
    pending.waitForFinished();
    ::close(ends[0]);
    const QDBusMessage reply = pending.reply();
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const int written = static_cast<int>(std::count(bytes.begin(), bytes.end(), '\0'));
    EXPECT_EQ(reply.arguments().value(0).toInt(), written);
    EXPECT_GT(written, 0);
    EXPECT_LT(written, whole) << "the whole search ran";
    const QVariantMap outcome =
        qdbus_cast<QVariantMap>(reply.arguments().value(1).value<QDBusArgument>());
    EXPECT_TRUE(outcome.value(QStringLiteral("aborted")).toBool());
}

// A reader that goes away makes an error reply; the application stays.
TEST(AppBusStream, AReaderThatLeavesGetsAnErrorAndTheApplicationStays) {
    sw::test::TempDir dir;
    const std::string tree = MakeTree(dir);
    AppProcess app;
    ASSERT_TRUE(app.WaitUntilReady()) << app.Errors();
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    QVariantMap parameters;
    parameters.insert(QStringLiteral("in folders"), QStringList{QString::fromStdString(tree)});
    parameters.insert(QStringLiteral("subfolders"), true);
    QDBusMessage call = QDBusMessage::createMethodCall(kName, kPath, kInterface, "FindToFd");
    call.setArguments({parameters, QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))});
    ::close(ends[1]);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 60000);
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(reply.errorName().toStdString(), "org.seekwright.Seekwright1.Error.Failed");
    EXPECT_NE(reply.errorMessage().indexOf(QStringLiteral("writing the matches failed")), -1)
        << reply.errorMessage().toStdString();
    EXPECT_EQ(app.process().state(), QProcess::Running);
    const QDBusMessage wrong = Call(kInterface, QStringLiteral("FindToFd"), {parameters});
    EXPECT_EQ(wrong.type(), QDBusMessage::ErrorMessage) << "no descriptor given";
    EXPECT_EQ(wrong.errorName().toStdString(), "org.freedesktop.DBus.Error.InvalidArgs");
}

}  // namespace
