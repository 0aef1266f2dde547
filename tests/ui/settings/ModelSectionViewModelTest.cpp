/*
 * Runs the settings section of speech model cards against a real ModelManager and checks what the
 * cards show and do. A test first lays out the ground: store folders, volume room, engine probes,
 * runtime flags. It then calls make(), which builds a manager over that ground and a section over
 * the manager. From there it reads a card's inputs, calls the callbacks in them, and looks at the
 * manager, the dialogs or the recorded backend switches for the effect. Changes that send no
 * signal, such as files written behind the manager's back or a new memory figure, reach the
 * section only through appeared().
 */
#include "SettingsPageFixture.h"
#include "ShippedModelCatalogue.h"

#include "models/ModelStoreFixture.h"
#include "models/transfer/ResumableModelTransferReceipt.h"
#include "recognition/applespeech/AppleSpeechCapabilitySnapshot.h"
#include "recognition/applespeech/AppleSpeechSettings.h"
#include "recognition/catalog/ASRLanguageBenchmark.h"
#include "state/VirevidState.h"
#include "state/languages/LanguagesState.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "models/onnx/OnnxModelFolderMarker.h"
#include "support/LogCapture.h"
#include "support/LoopbackModelHub.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TestFiles.h"
#include "ui/speechmodels/ModelSectionViewModel.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

using SectionCard = ModelSectionViewModel::Card;
using InstallKind = ModelInstallationState::Kind;
using BackendChange = std::tuple<ASRBackend, std::optional<VirevidModel>, bool>;

// One gibibyte, 2^30 bytes. It serves both as the spare room an install asks for beyond the weight
// file and as the unit of the memory cases.
constexpr qint64 kSectionGiB = 1'073'741'824;

// The section over the page's services, with a model manager made after the
// test laid out its store; the backend switches it starts are recorded.
struct ModelSectionRig : SettingsPageFixture {
    // The destructor drops the section first because its services point at the manager. Doing it
    // here, and not leaving it to member order, also means `changes` and the page fixture are
    // still alive while both go, and the section's callback refers to this rig.
    ModelSectionRig() = default;
    ~ModelSectionRig() {
        section.reset();
        manager.reset();
    }

    // Can be called again within a test; each call replaces the manager and the section, so
    // references taken from inputs() or card() before it must not be used after. The ground has to
    // be ready first, since a new manager is how the tests make a changed store, volume or
    // catalogue count.
    ModelSectionViewModel& make(std::optional<ModelServerCatalogue> catalogue = shippedModelCatalogue(),
                                ResumableTransferOptions transfer = {}) {
        manager = std::make_unique<ModelManager>(speechModelGround.services(std::move(catalogue), std::move(transfer)));
        // Set before services() is called for the section, so that the section works on this
        // manager and not on one of the page's own.
        speechModelsOverride = manager.get();
        section = std::make_unique<ModelSectionViewModel>(
            services(), ModelSectionViewModel::Actions{.changeBackend = [this](ASRBackend backend,
                                                                               std::optional<VirevidModel> model,
                                                                               bool explicitChoice) {
                // The switch is only written down. The stored backend stays as setBackend() left
                // it, so a test can tell a request to switch from a switch made by the section
                // itself.
                changes.emplace_back(backend, model, explicitChoice);
            }});
        return *section;
    }

    // Writes the files of an installed model straight into the store. Call it before make(), so
    // that the manager starts with the model in place.
    void install(VirevidModel model) {
        ModelStoreFixture::makeVirevidInstall(speechModelGround.storePath(), model, VirevidModelFormat::f16);
    }
    // Takes the raw string and not an ASRBackend, so that tests can store an empty name or one
    // that belongs to no backend.
    void setBackend(const QString& raw) { state->setActiveBackend(raw); }
    ModelCardViewModel& card(SectionCard which) { return *section->card(which); }
    const ModelCardInputs& inputs(SectionCard which) { return section->inputs(which); }
    // A download that ends before any request: refused for want of room or
    // of a digest; the model's state then says why.
    void failDownload(QCoro::Task<void> (ModelManager::*download)()) {
        EXPECT_ANY_THROW(runTask((manager.get()->*download)()));
    }

    // Declared before the section, which refers to it.
    std::unique_ptr<ModelManager> manager;
    std::unique_ptr<ModelSectionViewModel> section;
    // Switches in the order they were asked for. make() does not clear the list, so a test that
    // switches in several rounds empties it between them.
    std::vector<BackendChange> changes;
};

class ModelSectionViewModelTest : public testing::Test, protected ModelSectionRig {};

} // namespace

// Units are decimal. Below the turn to gigabytes the size rounds to the nearest ten megabytes:
// 487'601'967 bytes is 48.76 tens, so 49, shown as 490 MB. The turn lies at 995'000'000, the first
// size that would round to 1000 MB; it reads 1.0 GB instead, while one byte less still gives 990
// MB.
TEST(ModelSectionSizes, approximateSizeRoundsToTensOfMegabytesAndTenthsOfGigabytes) {
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {487'601'967, "~490 MB"}, {1'624'555'275, "~1.6 GB"}, {432'228'912, "~430 MB"},
        {994'999'999, "~990 MB"}, {995'000'000, "~1.0 GB"},   {2'467'869'961, "~2.5 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModelSectionViewModel::approximateSizeText(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

// Exactly one of the five cards is selected for each name in the table. An empty name and
// "whisperKit", which names no backend, both fall back to Parakeet.
TEST_F(ModelSectionViewModelTest, theSelectedCardFollowsTheStoredBackendAndANameOfNoBackendIsParakeet) {
    install(VirevidModel::small);
    install(VirevidModel::largeTurbo);
    make();
    // Two cards share the Virevid backend, so the stored backend alone cannot pick one. The saved
    // model decides, which is why "virevid" selects Small in the table below.
    manager->saveModelSelection(VirevidModel::small);
    const struct {
        const char* raw;
        SectionCard selected;
    } cases[] = {
        {"", SectionCard::parakeet},         {"whisperKit", SectionCard::parakeet},       {"parakeet", SectionCard::parakeet},
        {"senseVoice", SectionCard::senseVoice}, {"qwen3Asr17BMLX8Bit", SectionCard::qwen3}, {"virevid", SectionCard::small},
    };
    for (const auto& c : cases) {
        setBackend(QString::fromUtf8(c.raw));
        section->appeared();
        for (const SectionCard each : {SectionCard::parakeet, SectionCard::senseVoice, SectionCard::qwen3, SectionCard::largeTurbo, SectionCard::small})
            EXPECT_EQ(inputs(each).isSelected, each == c.selected) << c.raw << " card " << static_cast<int>(each);
    }
    // A known backend without one of these five cards must not fall back to Parakeet as an unknown
    // name does. There is no appeared() here, so the change of the stored backend has to reach the
    // inputs by itself.
    setBackend(u"appleSpeechTranscriber"_s);
    for (const SectionCard each : {SectionCard::parakeet, SectionCard::senseVoice, SectionCard::qwen3, SectionCard::largeTurbo, SectionCard::small})
        EXPECT_FALSE(inputs(each).isSelected);
}

// One model is installed and the other is not, so a card that showed its neighbour's state would
// fail. Sizes are compared both in the inputs and through the card, which passes its input on.
TEST_F(ModelSectionViewModelTest, cardsShowTheManagersStatesAndTheCataloguesSizes) {
    install(VirevidModel::largeTurbo);
    make();
    EXPECT_EQ(inputs(SectionCard::largeTurbo).installationState.kind, InstallKind::installed);
    EXPECT_EQ(inputs(SectionCard::small).installationState.kind, InstallKind::notInstalled);
    EXPECT_EQ(inputs(SectionCard::largeTurbo).approximateSize, u"~1.6 GB"_s);
    EXPECT_EQ(inputs(SectionCard::small).approximateSize, u"~490 MB"_s);
    EXPECT_EQ(card(SectionCard::small).approximateSize(), u"~490 MB"_s);
    EXPECT_EQ(inputs(SectionCard::largeTurbo).displayName, u"Virevid Large V3 Turbo"_s);
    EXPECT_EQ(inputs(SectionCard::small).displayName, u"Virevid Small"_s);
    // Every specification line reads as a sentence, never as its key.
    for (const SectionCard each : {SectionCard::parakeet, SectionCard::senseVoice, SectionCard::qwen3, SectionCard::largeTurbo, SectionCard::small}) {
        EXPECT_FALSE(inputs(each).modelDescription.contains(u'_')) << inputs(each).modelDescription.toStdString();
        EXPECT_FALSE(inputs(each).isBundled);
    }
    // An action is offered by setting its callback, so the presence of each one is part of the
    // contract. A Virevid card has no callback to reveal its folder, and delete is set even while
    // the model is not installed.
    EXPECT_TRUE(inputs(SectionCard::small).onDownload);
    EXPECT_TRUE(inputs(SectionCard::small).onDelete);
    EXPECT_FALSE(inputs(SectionCard::small).onShowInFinder);
    EXPECT_FALSE(inputs(SectionCard::small).unavailableReason);
    EXPECT_TRUE(inputs(SectionCard::parakeet).onDelete);
    // The shipped catalogue offers a Parakeet file, checked by the digest the
    // hub publishes; its size is told only by the hub, so the card keeps its own.
    EXPECT_TRUE(inputs(SectionCard::parakeet).onDownload);
    EXPECT_FALSE(inputs(SectionCard::parakeet).unavailableReason);
    EXPECT_EQ(inputs(SectionCard::parakeet).approximateSize, u"~630 MB"_s);
    EXPECT_EQ(inputs(SectionCard::parakeet).installationState.kind, InstallKind::notInstalled);
}

// The card's size comes from the catalogue when its file entry has a byte count and from the
// card's own figure otherwise. Without any file entry there is nothing to download, so the card
// drops the callback and gives a reason that names the model.
TEST_F(ModelSectionViewModelTest, aParakeetFileTheCatalogueSizesGivesItsSizeAndOneItDoesNotOfferSaysHowToGetIt) {
    ModelServerCatalogue catalogue = shippedModelCatalogue();
    ASSERT_FALSE(catalogue.parakeetWeightFiles.empty());
    // 1'198'000'000 bytes is 11.98 tenths of a gigabyte, which rounds to 12 and so to 1.2 GB. The
    // result differs from the card's own 630 MB, which proves the catalogue's figure was used.
    catalogue.parakeetWeightFiles.front().byteCount = 1'198'000'000;
    make(catalogue);
    EXPECT_EQ(inputs(SectionCard::parakeet).approximateSize, u"~1.2 GB"_s);

    catalogue.parakeetWeightFiles.clear();
    make(catalogue);
    ASSERT_TRUE(inputs(SectionCard::parakeet).unavailableReason);
    EXPECT_TRUE(inputs(SectionCard::parakeet).unavailableReason->contains(u"parakeet-tdt-0.6b-v3"_s));
    EXPECT_FALSE(inputs(SectionCard::parakeet).onDownload);
}

// A missing catalogue takes away downloads, not models already on disk. Small is installed, so it
// gives no reason and can still be chosen.
TEST_F(ModelSectionViewModelTest, withoutACatalogueDownloadableCardsSayWhyAndInstalledOnesStaySelectable) {
    install(VirevidModel::small);
    // Both runtimes are switched on so that the missing catalogue is the only cause left for a
    // reason on these cards. Otherwise the runtime's own reason could stand in its place.
    senseVoiceRuntimeAvailable = true;
    qwen3RuntimeAvailable = true;
    make(std::nullopt);
    const QString why = manager->downloadsUnavailableText();
    ASSERT_FALSE(why.isEmpty());
    for (const SectionCard each : {SectionCard::parakeet, SectionCard::senseVoice, SectionCard::qwen3, SectionCard::largeTurbo})
        EXPECT_EQ(inputs(each).unavailableReason, std::optional<QString>(why)) << static_cast<int>(each);
    EXPECT_FALSE(inputs(SectionCard::small).unavailableReason);
    EXPECT_TRUE(card(SectionCard::small).isTappable());
    // No backend is stored here, which counts as Parakeet, so the tap has to ask for a switch to
    // Virevid with the installed model. The last value is false because the choice of a Virevid
    // card is not passed on as an explicit choice of backend.
    card(SectionCard::small).tap();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes.front(), BackendChange(ASRBackend::virevid, VirevidModel::small, false));
    EXPECT_TRUE(section->diskSpaceWarning().isEmpty());
}

// Qwen3 needs two things, a runtime in the build and a system able to run it, while SenseVoice
// needs only its runtime. The third case has the Qwen3 runtime but not the system, and must block
// the card just as a missing runtime does.
TEST_F(ModelSectionViewModelTest, runtimesThisBuildLacksGiveTheirReasonsAndKeepTheLanguagesAndFigures) {
    const struct {
        bool senseVoice;
        bool qwen3;
        bool qwen3System;
    } cases[] = {{false, false, true}, {true, true, true}, {true, true, false}};
    for (const auto& c : cases) {
        senseVoiceRuntimeAvailable = c.senseVoice;
        qwen3RuntimeAvailable = c.qwen3;
        harness.osFeatures.qwen3ASRSystem = c.qwen3System;
        make();
        const bool qwen3Runs = c.qwen3 && c.qwen3System;
        EXPECT_EQ(inputs(SectionCard::senseVoice).unavailableReason.has_value(), !c.senseVoice);
        EXPECT_EQ(inputs(SectionCard::qwen3).unavailableReason.has_value(), !qwen3Runs);
        if (!c.senseVoice) {
            EXPECT_EQ(card(SectionCard::senseVoice).trailingControl(), ModelCardViewModel::Reason);
        }
        if (!qwen3Runs) {
            EXPECT_EQ(*inputs(SectionCard::qwen3).unavailableReason, ModelError::runtimeUnsupported().userText());
        }
        // Checked in every case, blocked or not: the description and the recommendation text do
        // not depend on whether the model can run.
        EXPECT_EQ(inputs(SectionCard::qwen3).modelDescription, u"1.7B parameters \u00b7 30 languages"_s);
        EXPECT_FALSE(section->qwen3RecommendationText().isEmpty());
    }
    EXPECT_NE(*inputs(SectionCard::senseVoice).unavailableReason, ModelError::runtimeUnsupported().userText())
        << "each runtime names itself";
}

// With Virevid active, choosing the other model is a change of model only, and asking for a
// backend switch as well would be one switch too many. With another backend active the model is
// saved first and the switch asked for after it, so the switch finds the right model saved.
TEST_F(ModelSectionViewModelTest, selectingVirevidSwitchesTheModelOnlyWhenVirevidIsActiveAndElseSavesThenSwitches) {
    install(VirevidModel::small);
    install(VirevidModel::largeTurbo);
    make();
    manager->saveModelSelection(VirevidModel::small);
    QSignalSpy announced(manager.get(), &ModelManager::currentModelChanged);

    setBackend(u"virevid"_s);
    inputs(SectionCard::largeTurbo).onSelect();
    EXPECT_EQ(manager->currentModel(), VirevidModel::largeTurbo);
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(inputs(SectionCard::largeTurbo).isSelected);

    // An empty or unknown name is not Virevid either, so all three take the path that saves and
    // then switches. The first round starts with Large Turbo as the current model, so the choice
    // of Small has to change the saved model.
    for (const QString& raw : {u"parakeet"_s, u""_s, u"notABackend"_s}) {
        changes.clear();
        setBackend(raw);
        inputs(SectionCard::small).onSelect();
        EXPECT_EQ(manager->currentModel(), VirevidModel::small) << raw.toStdString();
        ASSERT_EQ(changes.size(), 1u) << raw.toStdString();
        EXPECT_EQ(changes.front(), BackendChange(ASRBackend::virevid, VirevidModel::small, false));
        inputs(SectionCard::largeTurbo).onSelect();
        manager->saveModelSelection(VirevidModel::small);
    }
}

// The installed check has to hold on both ways in: onSelect called directly, which goes past the
// card, and tap(), which goes through the card's own conditions. Neither may change the model or
// ask for a switch, whichever backend is active.
TEST_F(ModelSectionViewModelTest, aVirevidModelNotInstalledIsNeverSelected) {
    install(VirevidModel::small);
    make();
    for (const QString& raw : {u"virevid"_s, u"parakeet"_s}) {
        setBackend(raw);
        inputs(SectionCard::largeTurbo).onSelect();
        card(SectionCard::largeTurbo).tap();
        EXPECT_EQ(manager->currentModel(), VirevidModel::small);
        EXPECT_TRUE(changes.empty());
    }
}

// SenseVoice and Qwen3 pass no model and set the explicit flag, where Virevid passes a model and
// leaves the flag false. They also pass the choice on although this test installs nothing, so
// their callbacks do not check for files as Parakeet's does.
TEST_F(ModelSectionViewModelTest, theOtherBackendsSwitchWithTheirExplicitChoiceFlags) {
    make();
    inputs(SectionCard::senseVoice).onSelect();
    inputs(SectionCard::qwen3).onSelect();
    // Parakeet switches only once its file is in place.
    inputs(SectionCard::parakeet).onSelect();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0], BackendChange(ASRBackend::senseVoice, std::nullopt, true));
    EXPECT_EQ(changes[1], BackendChange(ASRBackend::qwen3Asr17BMLX8Bit, std::nullopt, true));
}

// A model is in use only if Virevid is the backend and the model is the current one. The first
// case meets both and keeps its files; the second fails on the model and the third on the backend,
// so both are deleted.
TEST_F(ModelSectionViewModelTest, deletingAVirevidModelAsksFirstAndKeepsTheModelInUse) {
    const struct {
        const char* backend;
        VirevidModel inUse;
        SectionCard deleted;
        bool removed;
    } cases[] = {
        {"virevid", VirevidModel::small, SectionCard::small, false},
        {"virevid", VirevidModel::small, SectionCard::largeTurbo, true},
        {"parakeet", VirevidModel::small, SectionCard::small, true},
    };
    for (const auto& c : cases) {
        // Both models are written again for each case, because an earlier case may have deleted
        // one.
        install(VirevidModel::small);
        install(VirevidModel::largeTurbo);
        make();
        setBackend(QString::fromUtf8(c.backend));
        state->setCurrentModel(c.inUse);
        const VirevidModel model = c.deleted == SectionCard::small ? VirevidModel::small : VirevidModel::largeTurbo;
        // Dialogs pile up over the cases, so the count is compared with the one taken before this
        // delete and not with a fixed number.
        const qsizetype before = dialogs.count();

        inputs(c.deleted).onDelete();
        ASSERT_EQ(dialogs.count(), before + 1);
        EXPECT_EQ(dialogs.last().title, u"Delete this model?"_s);
        EXPECT_FALSE(dialogs.last().message.isEmpty());
        ASSERT_EQ(dialogs.last().buttons.size(), 2);
        EXPECT_EQ(dialogs.last().escapeButtonIndex, 0) << "Escape cancels";
        EXPECT_EQ(dialogs.last().destructiveButtonIndex, 1) << "Delete is never the default";
        EXPECT_EQ(manager->virevidState(model).kind, InstallKind::installed) << "nothing goes before the answer";
        // Button 1 is Delete, as the destructive index above shows. For the model in use the
        // question is asked all the same, and the refusal comes only after the answer.
        dialogs.press(1);
        EXPECT_EQ(manager->virevidState(model).kind, c.removed ? InstallKind::notInstalled : InstallKind::installed) << c.backend;
    }

    // Cancel keeps the model.
    make();
    setBackend(u"parakeet"_s);
    // Large Turbo is still on disk from the last case, which deleted only Small, so the cancel has
    // something to keep.
    inputs(SectionCard::largeTurbo).onDelete();
    dialogs.press(0);
    EXPECT_EQ(manager->largeTurboState().kind, InstallKind::installed);
}

// If the guard were read when the question opens, it would see Parakeet as the backend and let the
// deletion through. It has to be read again on the press, when Small has become the model in use.
TEST_F(ModelSectionViewModelTest, theInUseGuardIsReadWhenDeleteIsPressed) {
    install(VirevidModel::small);
    make();
    setBackend(u"parakeet"_s);
    state->setCurrentModel(VirevidModel::small);
    inputs(SectionCard::small).onDelete();
    // The model came into use while the question stood.
    setBackend(u"virevid"_s);
    dialogs.press(1);
    EXPECT_EQ(manager->smallState().kind, InstallKind::installed);
}

TEST_F(ModelSectionViewModelTest, senseVoiceDeletesWithoutAskingUnlessItsBackendIsActive) {
    speechModelGround.engines.senseVoiceRoot = speechModelGround.storePath();
    // Says yes for any folder, so every make() starts with SenseVoice installed without any files.
    // A later notInstalled therefore comes from the delete, not from the probe.
    speechModelGround.engines.senseVoiceInstalledAt = [](const QString&) { return true; };
    const struct {
        const char* backend;
        InstallKind after;
    } cases[] = {{"senseVoice", InstallKind::installed}, {"", InstallKind::notInstalled}, {"parakeet", InstallKind::notInstalled}};
    // The empty name stands for Parakeet, so only the first case has SenseVoice active and refuses
    // the delete.
    for (const auto& c : cases) {
        make();
        ASSERT_EQ(manager->senseVoiceState().kind, InstallKind::installed);
        setBackend(QString::fromUtf8(c.backend));
        inputs(SectionCard::senseVoice).onDelete();
        EXPECT_EQ(manager->senseVoiceState().kind, c.after) << c.backend;
    }
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(ModelSectionViewModelTest, parakeetDeletesWithoutAskingUnlessItsBackendIsActive) {
    const QString folder = speechModelGround.store.parakeetModelDirectory();
    // Here the probe looks for the real weight file, so the installed state follows what is on
    // disk.
    speechModelGround.engines.parakeetInstalledAt = [](const QString& at) {
        return QFile::exists(at + u"/ggml-parakeet-tdt-0.6b-v3-q8_0.bin"_s);
    };
    // No stored backend, or one that names none, is Parakeet.
    const struct {
        const char* backend;
        InstallKind after;
    } cases[] = {{"parakeet", InstallKind::installed},
                 {"", InstallKind::installed},
                 {"notABackend", InstallKind::installed},
                 {"senseVoice", InstallKind::notInstalled},
                 {"virevid", InstallKind::notInstalled}};
    for (const auto& c : cases) {
        // Written anew for each case before make(), since a case that deletes takes the whole
        // folder with it.
        writeFileBytes(folder + u"/ggml-parakeet-tdt-0.6b-v3-q8_0.bin"_s, "weights");
        make();
        ASSERT_EQ(manager->parakeetState().kind, InstallKind::installed);
        setBackend(QString::fromUtf8(c.backend));
        inputs(SectionCard::parakeet).onDelete();
        EXPECT_EQ(manager->parakeetState().kind, c.after) << c.backend;
        // The folder itself must go, not just the weight file, and it must be untouched when the
        // delete is refused.
        EXPECT_EQ(QFile::exists(folder), c.after == InstallKind::installed) << c.backend;
    }
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(ModelSectionViewModelTest, theQwen3DownloadLogsItsFailureAndTheOthersDoNot) {
    // Without a catalogue each download fails at once, with no server needed.
    make(std::nullopt);
    LogCapture log;
    for (const SectionCard each : {SectionCard::small, SectionCard::largeTurbo, SectionCard::senseVoice})
        inputs(each).onDownload();
    // Counted before Qwen3 runs, so that its line cannot be mistaken for one from the other cards.
    EXPECT_EQ(log.countStartingWith(u"[ModelSectionView]"_s), 0);
    inputs(SectionCard::qwen3).onDownload();
    // Nothing runs the event loop after onDownload(), so the failure has to be logged by the time
    // that call returns.
    EXPECT_TRUE(log.contains(u"[ModelSectionView] Qwen download failed: "_s + ModelError::serverUnavailable().userText()))
        << log.lines().join(u'\n').toStdString();
}

TEST_F(ModelSectionViewModelTest, failureRowsComeInTheFixedOrderWhateverTheOrderOfTheFailures) {
    // One byte of room makes both Virevid downloads fail before a request is sent.
    speechModelGround.volume.available = 1;
    make();
    // Small fails first for want of room, then SenseVoice for want of a
    // digest, then Large Turbo.
    failDownload(&ModelManager::downloadSmallModel);
    failDownload(&ModelManager::downloadSenseVoiceModel);
    failDownload(&ModelManager::downloadLargeTurboModel);
    ASSERT_EQ(manager->smallState().kind, InstallKind::failed);
    ASSERT_EQ(manager->largeTurboState().kind, InstallKind::failed);
    ASSERT_EQ(manager->senseVoiceState().kind, InstallKind::failed);
    // Small and Large Turbo fail alike; each row names its model.
    EXPECT_EQ(section->failureRows(),
              (QStringList{u"Virevid Large V3 Turbo: "_s + manager->largeTurboState().error,
                           u"Virevid Small: "_s + manager->smallState().error,
                           u"SenseVoice Small: "_s + manager->senseVoiceState().error}));
    EXPECT_EQ(card(SectionCard::small).trailingControl(), ModelCardViewModel::RetryButton);
}

TEST_F(ModelSectionViewModelTest, theDiskWarningShowsOnlyBelowWhatTheLargeTurboInstallNeeds) {
    const ModelServerCatalogue catalogue = shippedModelCatalogue();
    // 1'624'555'275 bytes for the file plus 1'073'741'824 spare makes 2'698'297'099. The cases
    // below use this figure and one byte less to find the exact edge.
    const qint64 needed = ModelManager::requiredInstallBytes(catalogue.virevidConfig(VirevidModel::largeTurbo), 0);
    EXPECT_EQ(needed, 1'624'555'275 + kSectionGiB) << "the weight file is moved into the store, not unpacked";

    speechModelGround.volume.available = needed;
    make(catalogue);
    EXPECT_TRUE(section->diskSpaceWarning().isEmpty()) << "equal room is enough";

    speechModelGround.volume.available = needed - 1;
    make(catalogue);
    EXPECT_FALSE(section->diskSpaceWarning().isEmpty());
    // The warning quotes the manager's own figure with one decimal, so the text and the
    // measurement cannot drift apart.
    EXPECT_TRUE(section->diskSpaceWarning().contains(QString::number(manager->availableDiskSpaceGB(), 'f', 1)));

    // A failed measurement must not be read as zero room, which would warn the user for no reason.
    speechModelGround.volume.failWith = EIO;
    make(catalogue);
    EXPECT_TRUE(section->diskSpaceWarning().isEmpty()) << "no measurement, no warning";

    // The error is taken away so that the one free byte is really measured. If it stayed, the
    // warning would be empty because of the error and the installed model would prove nothing.
    speechModelGround.volume.failWith.reset();
    speechModelGround.volume.available = 1;
    install(VirevidModel::largeTurbo);
    make(catalogue);
    EXPECT_TRUE(section->diskSpaceWarning().isEmpty()) << "an installed model needs no room";
}

// The limit is strict: 16 GiB, or 17'179'869'184 bytes, does not warn, and one byte less does.
TEST_F(ModelSectionViewModelTest, theQwen3RowWarnsBelowSixteenGibibytesOfMemory) {
    const struct {
        qint64 memory;
        bool warns;
    } cases[] = {{8 * kSectionGiB, true}, {16 * kSectionGiB - 1, true}, {16 * kSectionGiB, false}, {64 * kSectionGiB, false}};
    make();
    for (const auto& c : cases) {
        // The memory figure sends no signal, so appeared() has to follow each change for the
        // section to read it again.
        physicalMemoryBytes = c.memory;
        section->appeared();
        EXPECT_EQ(section->qwen3MemoryWarning(), c.warns) << c.memory;
    }
}

TEST_F(ModelSectionViewModelTest, theQwen3BadgeNamesTheMoreAccurateModelForTheLanguageAndNoneForAutomatic) {
    // Takes the first language for which the benchmark recommends another model, instead of naming
    // one, so the test does not depend on the figures of a particular language.
    std::optional<TranscriptionLanguage> withAlternative;
    for (const TranscriptionLanguage language : allTranscriptionLanguages())
        if (!withAlternative && asrLanguageBenchmarkQwen3CardRecommendation(language))
            withAlternative = language;
    ASSERT_TRUE(withAlternative);
    make();
    // A backend that takes the languages the comparison needs.
    setBackend(u"virevid"_s);
    QSignalSpy changed(section.get(), &ModelSectionViewModel::changed);

    state->languages().selectLanguage(TranscriptionLanguage::automatic);
    EXPECT_TRUE(section->qwen3RecommendationBadge().isEmpty());

    state->languages().selectLanguage(*withAlternative);
    const ASRLanguageBenchmarkModel better = *asrLanguageBenchmarkQwen3CardRecommendation(*withAlternative);
    // At least one and not exactly one: the contract is that the view is told, not how often.
    EXPECT_GE(changed.count(), 1);
    EXPECT_TRUE(section->qwen3RecommendationBadge().contains(transcriptionLanguageNativeName(*withAlternative)));
    EXPECT_TRUE(section->qwen3RecommendationBadge().contains(asrLanguageBenchmarkModelDisplayName(better)));
    // The first line compares the better model with Qwen3, parted by a middle dot, and the second
    // is the benchmark's caption. Splitting on the newline checks that there are just these two.
    const QStringList tooltip = section->qwen3RecommendationTooltip().split(u'\n');
    ASSERT_EQ(tooltip.size(), 2);
    EXPECT_TRUE(tooltip[0].startsWith(asrLanguageBenchmarkModelDisplayName(better) + u' '));
    EXPECT_TRUE(tooltip[0].contains(u" \u00b7 Qwen3-ASR 1.7B "_s)) << tooltip[0].toStdString();
    EXPECT_EQ(tooltip[1], asrLanguageBenchmarkCaption());
}

TEST_F(ModelSectionViewModelTest, theSystemSpeechCardShowsUnlessItsPreviewIsOffOrTheSystemCannotRunIt) {
    make();
    // States that may pass or that the user can act on keep the card in view, even a failure or a
    // locale that is not supported. Only a preview switched off and a system or hardware that
    // cannot run it hide the card.
    const struct {
        AppleSpeechCapabilityReason reason;
        bool shown;
    } cases[] = {
        {AppleSpeechCapabilityReason::checking, true},          {AppleSpeechCapabilityReason::ready, true},
        {AppleSpeechCapabilityReason::unsupportedLocale, true}, {AppleSpeechCapabilityReason::assetRequired, true},
        {AppleSpeechCapabilityReason::downloading, true},       {AppleSpeechCapabilityReason::failed, true},
        {AppleSpeechCapabilityReason::rolloutDisabled, false},  {AppleSpeechCapabilityReason::unsupportedOS, false},
        {AppleSpeechCapabilityReason::unsupportedHardware, false},
    };
    for (const auto& c : cases) {
        AppleSpeechCapabilitySnapshot snapshot;
        snapshot.reason = c.reason;
        snapshot.requestedLocaleIdentifier = u"en_US"_s;
        // Storing the snapshot is enough; the section follows it without appeared(), unlike the
        // preview setting further down.
        state->systemSpeech().storeAppleSpeechCapability(snapshot);
        EXPECT_EQ(section->showsSystemSpeechCard(), c.shown) << static_cast<int>(c.reason);
    }
    // The last case left the card hidden, so the ready snapshot that follows has to bring it back.
    // Hiding is not final.
    EXPECT_FALSE(section->showsSystemSpeechCard());
    AppleSpeechCapabilitySnapshot ready;
    ready.reason = AppleSpeechCapabilityReason::ready;
    state->systemSpeech().storeAppleSpeechCapability(ready);
    EXPECT_TRUE(section->showsSystemSpeechCard());
    // The preview setting has no change signal: the next appearance reads it.
    AppleSpeechSettings::appleSpeechTranscriberPreviewEnabled.write(harness.settings, false);
    section->appeared();
    EXPECT_FALSE(section->showsSystemSpeechCard());
}

TEST_F(ModelSectionViewModelTest, revealsOpenTheModelFoldersWhereTheManagerFindsThem) {
    // SenseVoice may still lie in the earlier edition's store, where the
    // engines find it and the card shows it installed.
    for (const QString& root : {speechModelGround.storePath(), speechModelGround.store.legacyContainerModelsPath()}) {
        speechModelGround.engines.senseVoiceRoot = root;
        // Cleared for each root because the comparison covers the whole list, order included, and
        // would otherwise still hold the folders of the round before.
        harness.workspace.openedFolders.clear();
        make();
        inputs(SectionCard::senseVoice).onShowInFinder();
        inputs(SectionCard::qwen3).onShowInFinder();
        // SenseVoice follows the root where the engines find it, while Qwen3 keeps to the
        // manager's store in both rounds.
        EXPECT_EQ(harness.workspace.openedFolders,
                  (QStringList{root + u"/SenseVoiceSmallONNX"_s, manager->store().qwen3ModelDirectory()}));
    }
}

TEST_F(ModelSectionViewModelTest, aKeptPartialDownloadChangesTheCardsTooltipOnTheNextAppearance) {
    make();
    // The artifact tells where the download keeps its partial file and its receipt, so the test
    // writes to the same places the manager will look in.
    const std::optional<ResumableModelDownloadArtifact> artifact = manager->virevidArtifact(VirevidModel::small);
    ASSERT_TRUE(artifact);
    EXPECT_FALSE(inputs(SectionCard::small).hasRetainedDownload);
    // Kept for comparison, so the test asks only that the help text changes and does not fix its
    // wording.
    const QString withoutKept = card(SectionCard::small).slotHelp();
    // What an interrupted download keeps: its first bytes and its receipt.
    writeFileBytes(artifact->partialFile(), QByteArray(1000, 'w'));
    writeFileBytes(artifact->receiptFile(),
                   ResumableModelTransferReceipt::forAcceptedResponse(
                       *artifact, ResumableModelRemoteValidator{u"\"release-1\""_s, {}}, 1000, 0, std::nullopt, 0)
                       .encoded());
    // Both files were written without the manager knowing, so the card learns of them only when
    // the section appears again.
    section->appeared();
    EXPECT_TRUE(inputs(SectionCard::small).hasRetainedDownload);
    EXPECT_NE(card(SectionCard::small).slotHelp(), withoutKept);
}

TEST_F(ModelSectionViewModelTest, deprecatedFoldersGetCardsAndTheLastOneDeletedTakesTheGroupAway) {
    const std::vector<DeprecatedModel> all = DeprecatedModel::all(speechModelGround.store.locations());
    ASSERT_EQ(all.size(), 2u);
    // A file in each folder is what makes the two old models present on disk.
    for (const DeprecatedModel& model : all)
        writeFileBytes(model.directory + u"/weights.bin"_s, QByteArray(16, 'd'));
    make();
    ASSERT_EQ(section->deprecatedCount(), 2);
    EXPECT_EQ(section->deprecatedCard(0)->displayName(), all[0].displayName);
    // An index past the end gives null, so a view that asks with an outdated index gets no card
    // instead of a wrong one.
    EXPECT_EQ(section->deprecatedCard(2), nullptr);
    QSignalSpy rebuilt(section.get(), &ModelSectionViewModel::deprecatedChanged);

    // Deleting rebuilds the list, announced once. The remaining card moves up to index 0, so cards
    // have to be fetched again by index after each delete and not held across it.
    section->deprecatedCard(0)->deleteModel();
    EXPECT_EQ(rebuilt.count(), 1);
    ASSERT_EQ(section->deprecatedCount(), 1);
    EXPECT_EQ(section->deprecatedCard(0)->displayName(), all[1].displayName);

    section->deprecatedCard(0)->deleteModel();
    EXPECT_EQ(section->deprecatedCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(all[1].directory));

    // A folder that appears while the page is away shows on its return.
    writeFileBytes(all[0].directory + u"/weights.bin"_s, QByteArray(16, 'd'));
    section->appeared();
    EXPECT_EQ(section->deprecatedCount(), 1);
}

// Each name gives a new popover whose QObject parent is the given owner, so the popovers live as
// long as `owner` and not as long as the section. The two Virevid cards share one language list
// and use the same title as Parakeet.
TEST_F(ModelSectionViewModelTest, eachLanguagesPopoverListsItsModelsLanguagesInDisplayOrderAndBelongsToItsOwner) {
    make();
    QObject owner;
    const struct {
        const char* which;
        std::vector<TranscriptionLanguage> languages;
        QString title;
    } cases[] = {
        {"parakeet", parakeetLanguages(), ModelSectionViewModel::parakeetLanguagesTitle()},
        {"senseVoice", senseVoiceLanguages(), ModelSectionViewModel::senseVoiceLanguagesTitle()},
        {"qwen3", qwen3Languages(), ModelSectionViewModel::qwen3LanguagesTitle()},
        {"largeTurbo", virevidLanguages(), ModelSectionViewModel::parakeetLanguagesTitle()},
        {"small", virevidLanguages(), ModelSectionViewModel::parakeetLanguagesTitle()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.which);
        ModelLanguageBenchmarkPopoverViewModel* popover =
            section->makeLanguagesPopover(QString::fromUtf8(c.which), &owner);
        ASSERT_NE(popover, nullptr);
        EXPECT_EQ(popover->parent(), &owner);
        EXPECT_EQ(popover->title(), c.title);
        EXPECT_TRUE(popover->searchText().isEmpty());
        const std::vector<TranscriptionLanguage> shown = popover->filteredLanguages();
        // The sizes are asserted first because the three-iterator is_permutation below reads as
        // many languages from the expected list as the popover shows, and would run past its end
        // if that list were shorter.
        ASSERT_EQ(shown.size(), c.languages.size());
        // Order and content are checked apart: sorted by the card order, and the same set as the
        // model's list, whatever order that list has itself.
        EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end(), transcriptionLanguageModelCardOrder));
        EXPECT_TRUE(std::is_permutation(shown.begin(), shown.end(), c.languages.begin()));
    }
    // A name that belongs to no card gives null and not an empty popover.
    EXPECT_EQ(section->makeLanguagesPopover(u"whisper"_s, &owner), nullptr);
    EXPECT_NE(section->systemSpeechCard(), nullptr);
}

// With a runtime that reports itself available, the SenseVoice and Qwen3-ASR
// cards offer Download, and a download through the loopback hub and
// ModelScope ends installed; without one they keep saying why not.
TEST_F(ModelSectionViewModelTest, anAvailableRuntimesCardsDownloadTheirOnnxFoldersToInstalled) {
    LoopbackModelHub hub;
    const QString senseVoicePath = u"/csukuangfj/sherpa-onnx-sense-voice-zh-en-ja-ko-yue-2024-07-17/resolve/main/"_s;
    // The served bodies are small stand-alone bytes, 50'005 here. Their digests and sizes are
    // worked out from the same bytes, so the checks on the downloaded files have true values to
    // compare with.
    const QByteArray model = QByteArray("int8 ") + QByteArray(50'000, 'm');
    const QByteArray tokens = "<blk> 0\nhello 1\n";
    const QString served = speechModelGround.root.path() + u"/served"_s;
    writeFileBytes(served + u"/model"_s, model);
    writeFileBytes(served + u"/tokens"_s, tokens);
    hub.serveFile(senseVoicePath + u"model.int8.onnx"_s, served + u"/model"_s,
                  LoopbackModelHub::published(QString::fromLatin1(QCryptographicHash::hash(model, QCryptographicHash::Sha256).toHex()),
                                              model.size()));
    // The token file is published under its git blob name, in quotes as an ETag, where the model
    // file above is published with a SHA-256 digest. One install thus goes through both kinds of
    // check.
    hub.serveGitFile(senseVoicePath + u"tokens.txt"_s, served + u"/tokens"_s,
                     '"' + LoopbackModelHub::gitBlobName(tokens).toLatin1() + '"');
    // The same revision appears in the file's path, in the list's entry and, shortened, in the
    // folder name checked at the end, so the three have to agree.
    const QString revision = u"aa11bb22cc33dd44ee55ff66aa11bb22cc33dd44"_s;
    const QByteArray encoder(40'000, 'e');
    hub.hub.serveResource(u"/models/zengshuishui/Qwen3-ASR-onnx/resolve/"_s + revision + u"/model_1.7B/encoder.onnx"_s,
                          LoopbackHttpServer::Resource{encoder, {}, "\"ms-1\"", {}, {}});
    const QJsonArray list{QJsonObject{
        {u"Path"_s, u"model_1.7B/encoder.onnx"_s}, {u"Type"_s, u"blob"_s}, {u"Size"_s, encoder.size()},
        {u"Sha256"_s, QString::fromLatin1(QCryptographicHash::hash(encoder, QCryptographicHash::Sha256).toHex())},
        {u"Revision"_s, revision}}};
    hub.hub.serve(u"/api/v1/models/zengshuishui/Qwen3-ASR-onnx/repo/files"_s,
                  QJsonDocument(QJsonObject{{u"Success"_s, true}, {u"Data"_s, QJsonObject{{u"Files"_s, list}}}}).toJson());
    ModelServerCatalogue catalogue = shippedModelCatalogue();
    // Hub, redirect target and ModelScope all point at the loopback hub, so the download stays on
    // this machine. The transfer is given the hub's own certificate authority, without which its
    // certificates would not be accepted.
    catalogue.origin = hub.origin();
    catalogue.redirectOrigins = {hub.contentOrigin()};
    catalogue.modelScopeOrigin = hub.origin();
    ResumableTransferOptions transfer;
    transfer.extraCertificateAuthorities = hub.certificateAuthorities();
    FileOps& files = speechModelGround.files;
    speechModelGround.engines.senseVoiceRoot = speechModelGround.storePath();
    // The probe checks the downloaded folder itself through the ground's file operations. It holds
    // them by reference, which is sound because they belong to the fixture and outlive the
    // manager.
    speechModelGround.engines.senseVoiceInstalledAt = [&files](const QString& folder) {
        return OnnxSpeechModelFolders::isSenseVoiceFolderInstalled(files, folder);
    };
    speechModelGround.engines.markerOnDisk = true;

    make(catalogue, transfer);
    for (const SectionCard each : {SectionCard::senseVoice, SectionCard::qwen3})
        EXPECT_TRUE(inputs(each).unavailableReason) << "the shipped runtimes are not available";
    // The hub serves only about 50 kB, so the 240 MB must come from the catalogue and not from
    // what is served.
    EXPECT_EQ(inputs(SectionCard::senseVoice).approximateSize, u"~240 MB"_s);
    EXPECT_TRUE(inputs(SectionCard::qwen3).approximateSize.isEmpty()) << "ModelScope's list tells it at download";

    // The flags are changed before a second make(), so the new section starts with both runtimes
    // present and the same catalogue and transfer options.
    senseVoiceRuntimeAvailable = true;
    qwen3RuntimeAvailable = true;
    make(catalogue, transfer);
    for (const SectionCard each : {SectionCard::senseVoice, SectionCard::qwen3}) {
        EXPECT_FALSE(inputs(each).unavailableReason) << static_cast<int>(each);
        EXPECT_EQ(card(each).trailingControl(), ModelCardViewModel::DownloadButton) << static_cast<int>(each);
        ASSERT_TRUE(inputs(each).onDownload);
    }
    // Through the cards' own Download, one install after the other.
    inputs(SectionCard::senseVoice).onDownload();
    // onDownload() only starts the work. The wait runs until the manager reports the install, with
    // a minute as the limit, and Qwen3 starts only after SenseVoice has ended.
    ASSERT_TRUE(spinUntil([&] { return manager->senseVoiceState().kind == InstallKind::installed; },
                          std::chrono::seconds(60)));
    inputs(SectionCard::qwen3).onDownload();
    ASSERT_TRUE(spinUntil([&] { return manager->qwen3ASR17BState().kind == InstallKind::installed; },
                          std::chrono::seconds(60)));
    section->appeared();
    EXPECT_EQ(inputs(SectionCard::senseVoice).installationState.kind, InstallKind::installed);
    EXPECT_EQ(inputs(SectionCard::qwen3).installationState.kind, InstallKind::installed);
    EXPECT_EQ(readFileBytes(manager->senseVoiceModelFolder() + u"/model.int8.onnx"_s), model);
    // The folder name ends in the first eight digits of the revision: aa11bb22cc33 and so on gives
    // aa11bb22.
    EXPECT_EQ(manager->store().qwen3ModelDirectory(),
              speechModelGround.storePath() + u"/Qwen3-ASR-1.7B-ONNX-aa11bb22"_s);
}
