#include "ui/settings/StorageLegacyRowViewModel.h"

#include "SettingsPageFixture.h"
#include "ui/settings/StorageCategoriesViewModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// The settings fixture with the legacy row of a freshly made section.
struct StorageLegacyRowFixture : SettingsPageFixture {
    StorageLegacyRowFixture() { QDir().mkpath(*documentsFolder); }

    void write(const QString& name, qint64 bytes) const {
        const QString path = *documentsFolder + u'/' + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write a fixture file");
        file.write(QByteArray(bytes, 'x'));
    }
    // The row comes on screen and its measurement runs to its end.
    void showRow() {
        legacy->setOnScreen(false);
        legacy->setOnScreen(true);
        harness.background.runAll();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<StorageCategoriesViewModel> section = std::make_unique<StorageCategoriesViewModel>(services());
    StorageLegacyRowViewModel* legacy = section->legacy();
};

} // namespace

// Only files directly in the folder whose names begin with "output_" and end
// in ".wav" or ".m4a", case counted, make up the total.
TEST(StorageLegacyRowViewModel, totalsOnlyTheLegacyRecordingsDirectlyInDocuments) {
    struct Case {
        QString name;
        qint64 bytes;
        bool counts;
    };
    const Case cases[] = {{u"output_1.wav"_s, 1000, true},      {u"output_.m4a"_s, 234, true},
                          {u"Output_2.wav"_s, 50'000, false},   {u"output_3.WAV"_s, 60'000, false},
                          {u"output_4.mp3"_s, 70'000, false},   {u"take.wav"_s, 80'000, false},
                          {u"old/output_5.wav"_s, 90'000, false}, {u"output_6.wav/inner.wav"_s, 1, false}};
    StorageLegacyRowFixture f;
    qint64 expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(StorageLegacyRowViewModel::isLegacyFileName(QFileInfo(c.name).fileName()),
                  c.counts || c.name.startsWith(u"old/"_s));
        f.write(c.name, c.bytes);
        if (c.counts)
            expected += c.bytes;
    }
    QSignalSpy changed(f.legacy, &StorageLegacyRowViewModel::storageSizeChanged);
    EXPECT_EQ(f.legacy->sizeText(), QLocale().formattedDataSize(0, 1, QLocale::DataSizeSIFormat));
    f.legacy->setOnScreen(true);
    EXPECT_EQ(f.legacy->storageSize(), 0) << "measured on the GUI thread";
    f.harness.background.runAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.legacy->storageSize(), expected);
    EXPECT_EQ(f.legacy->sizeText(), QLocale().formattedDataSize(expected, 1, QLocale::DataSizeSIFormat));
    EXPECT_EQ(changed.count(), 1);

    // Each arrival measures anew; staying on screen does not.
    f.legacy->setOnScreen(true);
    EXPECT_EQ(f.harness.background.pendingJobs(), 0);
    f.write(u"output_7.m4a"_s, 66);
    f.showRow();
    EXPECT_EQ(f.legacy->storageSize(), expected + 66);
}

// Without a Documents folder the total shown stays and nothing opens; a
// folder that cannot be listed totals 0; the folder button opens it.
TEST(StorageLegacyRowViewModel, keepsItsTotalWithoutDocumentsAndReadsZeroForAnUnlistableFolder) {
    StorageLegacyRowFixture f;
    f.write(u"output_1.wav"_s, 700);
    f.showRow();
    ASSERT_EQ(f.legacy->storageSize(), 700);
    f.legacy->openDocumentsFolder();
    EXPECT_EQ(f.harness.workspace.openedFolders, QStringList{*f.documentsFolder});

    const std::optional<QString> documents = f.documentsFolder;
    f.documentsFolder.reset();
    f.showRow();
    EXPECT_EQ(f.legacy->storageSize(), 700);
    f.legacy->openDocumentsFolder();
    EXPECT_EQ(f.harness.workspace.openedFolders.size(), 1);

    f.documentsFolder = *documents + u"/missing"_s;
    f.showRow();
    EXPECT_EQ(f.legacy->storageSize(), 0);
}
