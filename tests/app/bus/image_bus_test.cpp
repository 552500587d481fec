// A disk image named in the D-Bus Find's folders is searched as a volume:
// its matches come back as IMAGE//path and as colon paths on the image's
// volume, and such a colon path is taken back as a location.

#include <gtest/gtest.h>

#include <QDBusVariant>
#include <string>

#include "app/bus/BusTestSupport.h"
#include "hfs/HfsImages.h"
#include "meta/MetaTestSupport.h"
#include "support/Fixtures.h"

using namespace bustest;

namespace {

// Collects the first reply argument's elements as text, unwrapping any element that arrives boxed
// in a QDBusVariant, so plain strings and wrapped ones compare alike.
QStringList Texts(const QDBusMessage& reply) {
    QStringList texts;
    for (QVariant v : qdbus_cast<QVariantList>(reply.arguments().at(0))) {
        if (v.metaType() == QMetaType::fromType<QDBusVariant>())
            v = v.value<QDBusVariant>().variant();
        texts << v.toString();
    }
    // Sorted so each row's expected list can be written in a fixed order whatever order the search
    // returned its matches in.
    texts.sort();
    return texts;
}

TEST(AppBusImages, FindSearchesAnHfsImageNamedAsAFolder) {
    sw::test::TempDir dir;
    const std::string image = dir / "old.hfs";
    {
        // The disk lives in its own block so that HfsDisk's destructor has run before the
        // application is started and searches the image.
        hfstest::HfsDisk disk(image, "Bus Disk", 1440);
        disk.Run("hmkdir :Folder");
        // Both files share the creator ttxt but only Editor is APPL, so a file type row matches
        // Editor alone while a creator row matches both.
        disk.Put(":Folder:Notes", "TEXT", "ttxt", metatest::FromString("n"), {});
        disk.Put(":Editor", "APPL", "ttxt", metatest::FromString("e"), {});
    }
    AppProcess app;
    ASSERT_TRUE(app.WaitUntilReady()) << app.Errors();
    const QString qImage = QString::fromStdString(image);
    // One Find per row: the folder named, one criterion with its value, and the result form whose
    // strings are expected.
    struct Row {
        const char* what;
        QString folder;
        const char* parameter;
        QVariant value;
        QString resultType;
        QStringList expected;
    } rows[] = {
        {"file type, POSIX paths",
         qImage,
         "file type is",
         QStringList{"APPL"},
         "posix path",
         {qImage + "//Editor"}},
        {"creator, colon paths",
         qImage,
         "creator is",
         QStringList{"ttxt"},
         "hfs path",
         {"Bus Disk:Editor", "Bus Disk:Folder:Notes"}},
        {"a colon path inside the image as the folder",
         "Bus Disk:Folder",
         "creator is",
         QStringList{"ttxt"},
         "posix path",
         {qImage + "//Folder/Notes"}},
        {"an IMAGE//path as the folder",
         qImage + "//Folder",
         "name contains",
         QString("Not"),
         "posix path",
         {qImage + "//Folder/Notes"}},
    };
    // SCOPED_TRACE tags any failure with the row's description, and every call sets subfolders so
    // Notes inside Folder is reached.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QVariantMap parameters;
        parameters.insert(QStringLiteral("in folders"), QStringList{row.folder});
        parameters.insert(QStringLiteral("subfolders"), true);
        parameters.insert(QString::fromLatin1(row.parameter), row.value);
        parameters.insert(QStringLiteral("result type"), row.resultType);
        const QDBusMessage reply = Call(kInterface, QStringLiteral("Find"), {parameters});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        EXPECT_EQ(Texts(reply), row.expected) << Texts(reply).join(u' ').toStdString();
    }
}

}  // namespace
