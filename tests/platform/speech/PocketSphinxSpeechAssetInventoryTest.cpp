/*
 * Checks how an asset inventory reports, requests and reserves speech locales, using a model laid
 * out in a temporary folder and a fake settings store. Status and installation requests depend on
 * the model files found through the locales object, while reservations live in the settings store.
 * Each test therefore builds the folder, the locales and the store before the inventory that
 * refers to them. Expected failures arrive as exceptions thrown from the awaited task, and one
 * helper turns them into values to compare. The last test covers the error type alone.
 */
#include "platform/speech/PocketSphinxSpeechAssetInventory.h"

#include "PocketSphinxModelFolder.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "platform/speech/PocketSphinxSpeechLocales.h"
#include "platform/speech/SpeechAssetError.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs the task to its end and returns the error it threw, so a test can compare the fields. A
// task that throws nothing records a non-fatal failure and yields a placeholder with code 0, so
// the caller's checks still run. Exceptions of other types pass through to the test framework.
template <typename T>
SpeechAssetError assetErrorOf(QCoro::Task<T> task) {
    try {
        runTask(std::move(task));
    } catch (const SpeechAssetError& error) {
        return error;
    }
    ADD_FAILURE() << "no SpeechAssetError";
    return SpeechAssetError(QString(), 0, QString(), QString(), QString());
}

} // namespace

TEST(PocketSphinxSpeechAssetInventory, anInstalledModelIsAnInstalledAsset) {
    TempDir root;
    const PocketSphinxModel model = layOutPocketSphinxModel(root.path());
    PocketSphinxSpeechLocales locales(root.path());
    FakeSettingsStore settings;
    PocketSphinxSpeechAssetInventory inventory(locales, settings);

    EXPECT_EQ(runTask(inventory.status(u"en_US"_s)), SpeechAssetStatus::installed);
    EXPECT_EQ(runTask(inventory.status(u"fr_FR"_s)), SpeechAssetStatus::unsupported);
    // Nothing to download for an installed model.
    EXPECT_EQ(runTask(inventory.installationRequest(u"en_US"_s)), nullptr);

    // Removed after the inventory was built and queried: the next status must look at the disk
    // again, going from installed to supported.
    ASSERT_TRUE(QFile::remove(model.dictionary));
    EXPECT_EQ(runTask(inventory.status(u"en_US"_s)), SpeechAssetStatus::supported);
}

// The program cannot install system packages, so the request says which
// one the user installs.
TEST(PocketSphinxSpeechAssetInventory, installingAMissingModelNamesItsPackage) {
    TempDir root;
    PocketSphinxSpeechLocales locales(root.path());
    FakeSettingsStore settings;
    PocketSphinxSpeechAssetInventory inventory(locales, settings);

    const SpeechAssetError missing = assetErrorOf(inventory.installationRequest(u"en_US"_s));
    EXPECT_EQ(missing.errorDomain(), SpeechAssetError::modelErrorDomain());
    EXPECT_EQ(missing.domainCode(), SpeechAssetError::kModelPackageNotInstalled);
    EXPECT_TRUE(missing.userText().contains(u"pocketsphinx-en-us"_s)) << missing.userText().toStdString();
    EXPECT_TRUE(missing.userText().contains(u"en_US"_s)) << missing.userText().toStdString();
    // A percent sign left in the text would mean a placeholder such as %1 was never filled in.
    EXPECT_FALSE(missing.userText().contains(u"%"_s)) << missing.userText().toStdString();

    const SpeechAssetError unknown = assetErrorOf(inventory.installationRequest(u"fr_FR"_s));
    EXPECT_EQ(unknown.domainCode(), SpeechAssetError::kLocaleNotSupported);
    EXPECT_FALSE(unknown.isTooManyAssetLocalesAllocated());
}

TEST(PocketSphinxSpeechAssetInventory, reservationsOutliveTheInventory) {
    TempDir root;
    PocketSphinxSpeechLocales locales(root.path());
    FakeSettingsStore settings;
    {
        PocketSphinxSpeechAssetInventory inventory(locales, settings);
        // The limit leaves room to reserve every supported locale at once.
        EXPECT_GE(inventory.maximumReservedLocales(), runTask(locales.supportedLocales()).size());
        // Stored under the canonical spelling, so en-us here makes en_US below a duplicate, which
        // returns false instead of throwing.
        EXPECT_TRUE(runTask(inventory.reserve(u"en-us"_s)));
        EXPECT_FALSE(runTask(inventory.reserve(u"en_US"_s))) << "already reserved";
        EXPECT_EQ(runTask(inventory.reservedLocales()), QStringList{u"en_US"_s});
    }
    // Shares only the locales and the settings with the destroyed inventory, so the list must come
    // from the store.
    PocketSphinxSpeechAssetInventory restarted(locales, settings);
    EXPECT_EQ(runTask(restarted.reservedLocales()), QStringList{u"en_US"_s});
    EXPECT_TRUE(runTask(restarted.release(u"en_US"_s)));
    EXPECT_FALSE(runTask(restarted.release(u"en_US"_s)));
    // A third inventory sees the release too, so it was written to the store.
    EXPECT_TRUE(runTask(PocketSphinxSpeechAssetInventory(locales, settings).reservedLocales()).isEmpty());
}

TEST(PocketSphinxSpeechAssetInventory, reservesOnlySupportedLocales) {
    TempDir root;
    PocketSphinxSpeechLocales locales(root.path());
    FakeSettingsStore settings;
    PocketSphinxSpeechAssetInventory inventory(locales, settings);
    EXPECT_EQ(assetErrorOf(inventory.reserve(u"fr_FR"_s)).domainCode(), SpeechAssetError::kLocaleNotSupported);
    // Unlike reserve, releasing an unsupported locale returns false and does not throw.
    EXPECT_FALSE(runTask(inventory.release(u"fr_FR"_s)));
    // A hand-edited list keeps only what could have been reserved.
    settings.seed(u"systemSpeechReservedLocales"_s, QStringList{u"fr_FR"_s, u"en_US"_s, u"en-US"_s});
    // Of the three seeded entries, fr_FR is dropped as unsupported and en-US folds into the en_US
    // before it, leaving one.
    EXPECT_EQ(runTask(inventory.reservedLocales()), QStringList{u"en_US"_s});
}

TEST(SpeechAssetError, recognisesOnlyTheSystemsCapacityError) {
    EXPECT_TRUE(SpeechAssetError::tooManyAssetLocalesAllocated(2).isTooManyAssetLocalesAllocated());
    EXPECT_EQ(SpeechAssetError::tooManyAssetLocalesAllocated(2).errorDomain(), u"SFSpeechErrorDomain"_s);
    // Domain and code must both match: here the domain is right but the code differs, and in the
    // next check it is the other way round.
    EXPECT_FALSE(SpeechAssetError(SpeechAssetError::speechErrorDomain(), 12, u"x"_s, u"x"_s, u"x"_s)
                     .isTooManyAssetLocalesAllocated());
    EXPECT_FALSE(SpeechAssetError(u"Other"_s, 11, u"x"_s, u"x"_s, u"x"_s).isTooManyAssetLocalesAllocated());
}
