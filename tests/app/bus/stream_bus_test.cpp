// FindToFd: the matches written into a descriptor the caller passes.
#include <unistd.h>

#include <QDBusUnixFileDescriptor>
#include <set>
#include <string>

#include "app/bus/BusTestSupport.h"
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
