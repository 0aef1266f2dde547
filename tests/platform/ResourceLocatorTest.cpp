#include "platform/resources/ResourceLocator.h"

#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
}

} // namespace

// A build finds its own data folder first, an installed program its share
// folder; a folder of the resource's name is no resource.
TEST(ResourceLocator, prefersTheBuildsDataFolderToTheInstalledShareFolder) {
    TempDir prefix;
    const QString bin = prefix.file(u"bin"_s);
    QDir().mkpath(bin);
    const ResourceLocator locator(bin);
    EXPECT_EQ(locator.locate(u"sounds/record-start.wav"_s), QString());

    touch(prefix.file(u"share/murmurscribe/sounds/record-start.wav"_s));
    EXPECT_EQ(locator.locate(u"sounds/record-start.wav"_s), prefix.file(u"share/murmurscribe/sounds/record-start.wav"_s));

    touch(bin + u"/data/sounds/record-start.wav"_s);
    EXPECT_EQ(locator.locate(u"sounds/record-start.wav"_s), bin + u"/data/sounds/record-start.wav"_s);

    QDir().mkpath(bin + u"/data/sounds/record-end.wav"_s);
    EXPECT_EQ(locator.locate(u"sounds/record-end.wav"_s), QString());
}

// The installed program lies beside its helpers in libexec/murmurscribe and
// finds the share folder two levels up.
TEST(ResourceLocator, findsTheShareFolderFromTheInstalledProgramsFolder) {
    TempDir prefix;
    const QString programs = prefix.file(u"libexec/murmurscribe"_s);
    QDir().mkpath(programs);
    touch(prefix.file(u"share/murmurscribe/models/model-server.json"_s));
    EXPECT_EQ(ResourceLocator(programs).locate(u"models/model-server.json"_s),
              prefix.file(u"share/murmurscribe/models/model-server.json"_s));
}
