// Colon paths outside Mac OS Roman: the path Find returns for a folder named
// in another script, given back as a location, is searched (through the bus
// and by `seekwright send`); one that names nothing gets its alert with the
// path readable.

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusVariant>
#include <string>

#include "app/bus/BusTestSupport.h"
#include "support/Fixtures.h"

using namespace bustest;

namespace {

QStringList Texts(const QVariantList& matches) {
    QStringList texts;
    for (QVariant v : matches) {
        if (v.metaType() == QMetaType::fromType<QDBusVariant>())
            v = v.value<QDBusVariant>().variant();
        texts << v.toString();
    }
    return texts;
}

TEST(AppBusUnicodeLocations, ColonPathsOutsideMacRomanAreSearchedAndReportedReadably) {
    sw::test::TempDir dir;
    const std::string root = dir.path();
    sw::test::MakeDir(dir / "日本");
    sw::test::WriteFile(dir / "日本/z.txt", "z");
    sw::test::MakeDir(dir / "Ελλάδα");
    sw::test::WriteFile(dir / "Ελλάδα/a.txt", "a");
    AppProcess app;
    ASSERT_TRUE(app.WaitUntilReady()) << app.Errors();

    // The folder's colon path as Find returns it.
    QVariantMap parameters;
    parameters.insert(QStringLiteral("in folders"), QStringList{QString::fromStdString(root)});
    parameters.insert(QStringLiteral("folders"), true);
    parameters.insert(QStringLiteral("files"), false);
    parameters.insert(QStringLiteral("result type"), QStringLiteral("hfs path"));
    const QDBusMessage listed = Call(kInterface, QStringLiteral("Find"), {parameters});
    ASSERT_EQ(listed.type(), QDBusMessage::ReplyMessage) << listed.errorMessage().toStdString();
    const QStringList folders = Texts(qdbus_cast<QVariantList>(listed.arguments().at(0)));
    ASSERT_EQ(folders.size(), 2) << folders.join(u' ').toStdString();
    const std::string colon = ColonPath(root);

    struct Row {
        const char* name;
        QString location;
        std::string expected;  // the match, or what the alert says of the path
        bool found;
    } rows[] = {
        {"Japanese, as Find returned it", QString::fromStdString(colon + ":日本"),
         root + "/日本/z.txt", true},
        {"Greek, with a folder's trailing colon", QString::fromStdString(colon + ":Ελλάδα:"),
         root + "/Ελλάδα/a.txt", true},
        {"a name that is not there", QString::fromStdString(colon + ":日本x"),
         colon + ":??x\" into a file specification", false},
        {"an unknown volume", QStringLiteral("Nowhere日本:x"),
         "\"Nowhere??:x\" into a file specification", false},
        {"a dot name", QString::fromStdString(colon + ":日本:..:..:x"), "No such file or directory",
         false},
    };
    for (const QString& folder : folders)
        EXPECT_TRUE(folder == QString::fromStdString(colon + ":日本") ||
                    folder == QString::fromStdString(colon + ":Ελλάδα"))
            << folder.toStdString();

    for (const Row& row : rows) {
        // The D-Bus Find.
        QVariantMap again;
        again.insert(QStringLiteral("in folders"), QStringList{row.location});
        again.insert(QStringLiteral("result type"), QStringLiteral("posix path"));
        const QDBusMessage answer = Call(kInterface, QStringLiteral("Find"), {again});
        if (row.found) {
            ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage)
                << row.name << ": " << answer.errorMessage().toStdString();
            EXPECT_EQ(Texts(qdbus_cast<QVariantList>(answer.arguments().at(0))),
                      QStringList{QString::fromStdString(row.expected)})
                << row.name;
        } else {
            ASSERT_EQ(answer.type(), QDBusMessage::ErrorMessage) << row.name;
            EXPECT_TRUE(answer.errorMessage().contains(QString::fromStdString(row.expected)))
                << row.name << ": " << answer.errorMessage().toStdString();
        }

        // seekwright send, in its own process and to the application.
        const std::string build =
            "'\xC6\x92old':[\"" + row.location.toStdString() + "\"], Rslt:pat2";
        for (bool viaApp : {false, true}) {
            QStringList args{"send"};
            if (viaApp) args << "--app";
            args << "SkWr"
                 << "find" << QString::fromStdString(build);
            int status = -1;
            const std::string sent = RunTool(QStringLiteral(SW_SEEKWRIGHT), args, &status);
            const std::string where =
                std::string(row.name) + (viaApp ? " (send --app)" : " (send)");
            if (row.found) {
                EXPECT_NE(sent.find("utxt(\"" + row.expected + "\")"), std::string::npos)
                    << where << ": " << sent;
                EXPECT_EQ(status, 0) << where << ": " << sent;
            } else if (!viaApp) {
                // In its own process the alert is on standard error.
                EXPECT_NE(sent.find(row.expected), std::string::npos) << where << ": " << sent;
                EXPECT_EQ(sent.find("\xC3\x8A"), std::string::npos) << where << ": mojibake";
                EXPECT_EQ(status, 1) << where << ": " << sent;
            } else {
                // The application shows the alert (the Find above checked its
                // words); the reply has no matches.
                EXPECT_NE(sent.find("'----':[]"), std::string::npos) << where << ": " << sent;
            }
        }
    }
}

}  // namespace
