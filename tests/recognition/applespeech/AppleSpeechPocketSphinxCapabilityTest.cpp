// The capability service over the real PocketSphinx layers, on model folders
// the test lays out and on the installed English model.
#include "recognition/applespeech/AppleSpeechCapabilityService.h"

#include "AppleSpeechServiceFixture.h"
#include "platform/speech/PocketSphinxSpeechAssetInventory.h"
#include "platform/speech/PocketSphinxSpeechLocales.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include "../../platform/speech/PocketSphinxModelFolder.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

using Reason = AppleSpeechCapabilityReason;
using ErrorKind = AppleSpeechCapabilityError::Kind;

namespace {

// Members are built in the order they are declared, so each one stands after those it is built
// from: the inventory after locales and settings, the log after the clock, the service last.
// Locales and inventory are the real layers; settings, system features and clock are fakes.
struct RealLayers {
    explicit RealLayers(const QString& modelRoot) : locales(modelRoot) {}

    PocketSphinxSpeechLocales locales;
    FakeSettingsStore settings;
    PocketSphinxSpeechAssetInventory inventory{locales, settings};
    FakeOsFeatures os;
    FakeClock clock;
    AppleSpeechLocaleResolutionLog log{clock};
    // The system languages are fixed to US English, so the results do not depend on the machine's
    // own settings.
    AppleSpeechCapabilityService service{locales, inventory, os, settings, clock,
                                         [] { return AppleSpeechSystemLanguages{{u"en-US"_s}, u"en_US"_s, u"US"_s}; },
                                         std::nullopt, log};
};

} // namespace

// Resolving the locale and having its files are separate steps: the probe still names en_US, but
// asks for the asset. The install then fails with the name of the package and undoes its
// reservation.
TEST(AppleSpeechPocketSphinxCapability, aModelMissingAFileAsksForItsPackageAndGivesTheReservationBack) {
    TempDir root;
    const PocketSphinxModel model = layOutPocketSphinxModel(root.path());
    // One file is taken from a complete model, so its absence is the only reason the model is not
    // ready.
    ASSERT_TRUE(QFile::remove(model.languageModel));
    RealLayers layers(root.path());

    const AppleSpeechCapabilitySnapshot probed = runTask(layers.service.probeCapability(TranscriptionLanguage::english));
    EXPECT_EQ(probed.reason, Reason::assetRequired);
    EXPECT_EQ(probed.resolvedLocaleIdentifier, u"en_US"_s);

    QList<double> progress;
    const std::optional<AppleSpeechCapabilityError> error = capabilityErrorOf(layers.service.installAssets(
        TranscriptionLanguage::english, [&](double fraction) { progress.append(fraction); }));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ErrorKind::installationFailed);
    ASSERT_TRUE(error->payload());
    EXPECT_TRUE(error->payload()->contains(u"pocketsphinx-en-us"_s)) << error->payload()->toStdString();
    EXPECT_TRUE(error->userText().contains(u"pocketsphinx-en-us"_s)) << error->userText().toStdString();
    // The install fails before it has any progress to report.
    EXPECT_TRUE(progress.isEmpty());

    // The reservation must be gone from the inventory and from the service's own order, and the
    // log must say it was released. Only the tail of the log entry is compared.
    EXPECT_TRUE(runTask(layers.inventory.reservedLocales()).isEmpty()) << "the reservation was given back";
    EXPECT_TRUE(layers.service.reservationLRU().order.isEmpty());
    EXPECT_TRUE(layers.log.evictions().last().endsWith(
        u"target=en_US reason=download_failed other_holders=0 released_target=true evicted=[] restored=[]"_s));
}

TEST(AppleSpeechPocketSphinxCapability, aCompleteModelIsReadyWithoutADownload) {
    TempDir root;
    layOutPocketSphinxModel(root.path());
    RealLayers layers(root.path());
    EXPECT_TRUE(runTask(layers.service.probeCapability(TranscriptionLanguage::english)).isReady());
    EXPECT_TRUE(runTask(layers.service.installAssets(TranscriptionLanguage::english, {})).isReady());
    EXPECT_TRUE(runTask(layers.service.snapshotForLocaleIdentifier(u"en_US"_s)).isReady());
    const QHash<TranscriptionLanguage, QString> mappings = runTask(layers.service.languageMappings(
        {TranscriptionLanguage::automatic, TranscriptionLanguage::english, TranscriptionLanguage::german}));
    // German has no model in this folder and is left out of the map, not mapped to an empty
    // string. Automatic follows the system languages to en_US.
    EXPECT_EQ(mappings, (QHash<TranscriptionLanguage, QString>{{TranscriptionLanguage::automatic, u"en_US"_s},
                                                               {TranscriptionLanguage::english, u"en_US"_s}}));
}

// The same probe on the default model root; a failure prints the code that says why the model is
// not ready.
TEST(AppleSpeechPocketSphinxCapability, theInstalledEnglishModelIsReady) {
    REQUIRE_ENGLISH_SPEECH_MODEL();
    RealLayers layers(PocketSphinxSpeechLocales::defaultModelRoot());
    const AppleSpeechCapabilitySnapshot snapshot =
        runTask(layers.service.probeCapability(TranscriptionLanguage::english));
    EXPECT_TRUE(snapshot.isReady()) << notReadyCode(snapshot).toStdString();
}
