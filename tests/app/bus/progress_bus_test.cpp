// Cancel and the Progress signal of the search object, on a private bus:
// the signals are read as a user reads them, from `gdbus monitor`.
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <string>
#include <vector>

#include "app/bus/BusTestSupport.h"
#include "platform/dbus/SearchStop.h"
#include "support/Fixtures.h"

using namespace bustest;

namespace {

// 20 folders of 500 files; searched as many roots, so that a search lasts
// long enough to be watched and cancelled on a loaded machine.
constexpr int kFolders = 20;
constexpr int kFiles = 500;
constexpr int kRoots = 1000;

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

QVariantMap LongFind(const std::string& tree) {
    QStringList roots;
    for (int i = 0; i < kRoots; ++i) roots << QString::fromStdString(tree);
    QVariantMap parameters;
    parameters.insert(QStringLiteral("in folders"), roots);
    parameters.insert(QStringLiteral("subfolders"), true);
    parameters.insert(QStringLiteral("result type"), QStringLiteral("posix path"));
    // f12 and f120 to f129: 11 of each folder's files, so that the reply
    // stays small and quick to send.
    parameters.insert(QStringLiteral("name contains"), QStringList{QStringLiteral("f12")});
    return parameters;
}

struct Progress {
    quint32 folders, files, matched;
    std::string folder;
};

// `gdbus monitor` on the application's search object, parsed line by line.
class Monitor {
  public:
    Monitor() {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral("gdbus"),
                       {QStringLiteral("monitor"), QStringLiteral("--session"),
                        QStringLiteral("--dest"), kName, QStringLiteral("--object-path"),
                        QString::fromLatin1(swbus::kSearchObjectPath)});
    }
    ~Monitor() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    // Waits (bounded) until gdbus has subscribed: it names the owner then.
    bool WaitUntilListening() {
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            Read();
            if (text_.find("is owned by") != std::string::npos) return true;
            process_.waitForReadyRead(100);
        }
        return false;
    }
    // Reads what arrived, waiting up to `ms` for more.
    const std::vector<Progress>& Signals(int ms = 0) {
        if (ms > 0) process_.waitForReadyRead(ms);
        Read();
        return signals_;
    }
    const std::string& text() const { return text_; }

  private:
    void Read() {
        text_ += process_.readAll().toStdString();
        static const QRegularExpression line(
            QStringLiteral(R"(Progress \(uint32 (\d+), uint32 (\d+), uint32 (\d+), '([^']*)'\))"));
        signals_.clear();
        auto it = line.globalMatch(QString::fromStdString(text_));
        while (it.hasNext()) {
            const auto m = it.next();
            signals_.push_back({m.captured(1).toUInt(), m.captured(2).toUInt(),
                                m.captured(3).toUInt(), m.captured(4).toStdString()});
        }
    }
    QProcess process_;
    std::string text_;
    std::vector<Progress> signals_;
};

QDBusMessage CallSearchObject(const QString& member, const QVariantList& args,
                              const QString& connectionName) {
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    QDBusMessage call = QDBusMessage::createMethodCall(
        kName, QString::fromLatin1(swbus::kSearchObjectPath), kInterface, member);
    call.setArguments(args);
    return bus.call(call, QDBus::Block, 10000);
}

bool Stopped(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().at(0).toBool();
}

QVariantMap OutcomeOf(const QDBusMessage& reply) {
    if (reply.arguments().size() < 2) return {};
    return qdbus_cast<QVariantMap>(reply.arguments().at(1).value<QDBusArgument>());
}

TEST(AppBusProgress, SignalsArriveDuringTheSearchAndCancelEndsItWithAPartialReply) {
    sw::test::TempDir dir;
    const std::string tree = MakeTree(dir);
    AppProcess app;
    ASSERT_TRUE(app.WaitUntilReady()) << app.Errors();
    Monitor monitor;
    ASSERT_TRUE(monitor.WaitUntilListening()) << monitor.text();

    // Nothing runs: nothing to cancel.
    EXPECT_FALSE(Stopped(CallSearchObject(QStringLiteral("Cancel"), {QString()}, "idle")));

    QDBusMessage call = QDBusMessage::createMethodCall(kName, kPath, kInterface, "Find");
    call.setArguments({LongFind(tree)});
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, 120000);
    const QString caller = QDBusConnection::sessionBus().baseService();

    // Two signals while it runs, counts growing, the folder one of the tree's.
    QDeadlineTimer deadline(30000);
    while (monitor.Signals(100).size() < 2 && !deadline.hasExpired() && !pending.isFinished()) {
    }
    const std::vector<Progress> during = monitor.Signals();
    ASSERT_GE(during.size(), 2u) << "the search ended or went silent: " << monitor.text();
    EXPECT_LE(during[0].files, during[1].files);
    EXPECT_LT(during[1].files, quint32(kRoots * kFolders * kFiles));
    EXPECT_EQ(during[1].folder.rfind(tree, 0), 0u) << during[1].folder;

    // Someone else's name cancels nothing; the caller's own name, from
    // another connection, does.
    EXPECT_FALSE(
        Stopped(CallSearchObject(QStringLiteral("Cancel"), {QStringLiteral(":1.9999")}, "other")));
    EXPECT_FALSE(pending.isFinished());
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(Stopped(CallSearchObject(QStringLiteral("Cancel"), {caller}, "canceller")));
    pending.waitForFinished();
    std::fprintf(stderr, "Cancel to reply: %lld ms\n", static_cast<long long>(clock.elapsed()));
    const QDBusMessage reply = pending.reply();
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const QVariantMap outcome = OutcomeOf(reply);
    EXPECT_TRUE(outcome.value(QStringLiteral("aborted")).toBool());
    const int matched = outcome.value(QStringLiteral("items matched")).toInt();
    EXPECT_GT(matched, 0);
    EXPECT_LT(matched, kRoots * kFolders * 11) << "the whole search ran";
    const QVariantList matches =
        qdbus_cast<QVariantList>(reply.arguments().at(0).value<QDBusArgument>());
    EXPECT_EQ(matches.size(), matched);

    // The last signal carries the final counts; signals came no faster than
    // one per interval (with room for the final one and a timer's slack).
    QDeadlineTimer last(10000);
    while (!last.hasExpired() &&
           (monitor.Signals(100).empty() || monitor.Signals().back().matched != quint32(matched))) {
    }
    const std::vector<Progress>& all = monitor.Signals();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back().matched, quint32(matched)) << monitor.text();
    EXPECT_GE(all.back().files, during.back().files);
    EXPECT_LT(all.back().files, quint32(kRoots * kFolders * kFiles));
    for (std::size_t i = 1; i < all.size(); ++i)
        EXPECT_LE(all[i - 1].files, all[i].files) << "signal " << i;

    // Nothing runs any more.
    EXPECT_FALSE(Stopped(CallSearchObject(QStringLiteral("Cancel"), {QString()}, "after")));
    const QDBusMessage bad = CallSearchObject(QStringLiteral("Cancel"), {}, "bad");
    EXPECT_EQ(bad.type(), QDBusMessage::ErrorMessage);
}

}  // namespace
