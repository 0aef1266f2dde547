/*
 * Feeds the speech model section of the settings page: five install cards, a system speech card,
 * cards for deprecated models and the section's own warnings. Signals from ModelManager and
 * VirevidState lead to refresh(), which re-reads the state, pushes new inputs into the five cards
 * and emits changed() only when the section's own values differ. Clicks travel the other way,
 * through callbacks stored in those inputs, into the manager or a detached coroutine. Inputs and
 * cards are paired by index alone. Deprecated models take a separate path through
 * refreshDeprecated(), which none of those signals triggers.
 */
#include "ui/speechmodels/ModelSectionViewModel.h"

#include "core/Error.h"
#include "core/Log.h"
#include "models/ModelStore.h"
#include "platform/dialogs/DialogService.h"
#include "platform/os/OsFeatures.h"
#include "platform/workspace/Workspace.h"
#include "recognition/applespeech/AppleSpeechCapabilitySnapshot.h"
#include "recognition/applespeech/AppleSpeechSettings.h"
#include "recognition/catalog/ASRLanguageBenchmark.h"
#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"
#include "state/languages/LanguagesState.h"
#include "state/models/ModelsState.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "ui/speechmodels/ModelSectionTexts.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kSectionLogTag = u"ModelSectionView"_s;

using InstallKind = ModelInstallationState::Kind;
using BenchmarkModel = ASRLanguageBenchmarkModel;
using SectionDownload = ModelManager::DownloadTarget;

// 1024 cubed: the manager's free space figure is turned into bytes with binary units, whereas
// approximateSizeText() counts in decimal megabytes.
constexpr double kSectionBytesPerGiB = 1'073'741'824.0;
// Where a model server gives no byte count of its own.
const QString kParakeetSize = u"~630 MB"_s;
// The int8 model and the token table the hub serves.
const QString kSenseVoiceSize = u"~240 MB"_s;

bool isInstalledState(const ModelInstallationState& state) {
    return state.kind == InstallKind::installed;
}

// An Error brings a text meant for the user. Any other exception has only what(), which is read as
// UTF-8.
QString sectionErrorText(const std::exception& error) {
    if (const auto* known = dynamic_cast<const Error*>(&error))
        return known->userText();
    return QString::fromUtf8(error.what());
}

// Callers drop the returned task. A QCoro task starts at once and runs on without its handle, but
// nobody is left to receive an exception, so every one must be caught and logged in here. The
// parameters are taken by value because they have to live in the coroutine's frame after the
// caller has returned.
QCoro::Task<void> changeBackendDetached(QPointer<VirevidState> state, ASRBackend backend,
                                        std::optional<VirevidModel> model, bool explicitChoice) {
    // The state is looked at once, before the change starts; nothing after the co_await touches
    // it, so it may be gone by then.
    if (!state)
        co_return;
    try {
        QCoro::Task<void> change = state->models().changeBackend(backend, model, explicitChoice);
        co_await std::move(change);
    } catch (const std::exception& error) {
        logLine(kSectionLogTag, u"Backend change failed: %1"_s.arg(sectionErrorText(error)));
    } catch (...) {
        logLine(kSectionLogTag, u"Backend change failed"_s);
    }
}

// Progress and failures reach the user through the published install states;
// only the Qwen3-ASR download leaves a line of its own.
QCoro::Task<void> downloadDetached(QPointer<ModelManager> manager, SectionDownload target) {
    if (!manager)
        co_return;
    try {
        switch (target) {
        case SectionDownload::largeTurbo: co_await manager->downloadLargeTurboModel(); break;
        case SectionDownload::small: co_await manager->downloadSmallModel(); break;
        case SectionDownload::senseVoice: co_await manager->downloadSenseVoiceModel(); break;
        case SectionDownload::qwen3ASR17B: co_await manager->downloadQwen3ASRModel(); break;
        case SectionDownload::parakeet: co_await manager->downloadParakeetModel(); break;
        }
    } catch (const std::exception& error) {
        if (target == SectionDownload::qwen3ASR17B)
            logLine(kSectionLogTag, u"Qwen download failed: "_s + sectionErrorText(error));
    } catch (...) {
        if (target == SectionDownload::qwen3ASR17B)
            logLine(kSectionLogTag, u"Qwen download failed: unknown error"_s);
    }
}

// One model's result as a line such as "<model name> 7.0% <metric>", always with one decimal. The
// text is empty when the model does not support the language or has no result for it, and
// fillQwen3Block() leaves empty lines out.
QString qwen3TooltipLine(BenchmarkModel model, TranscriptionLanguage language) {
    if (!asrLanguageBenchmarkSupportsLanguage(language, model))
        return {};
    const std::optional<ASRLanguageBenchmarkResult> result = asrLanguageBenchmarkResult(model, language);
    if (!result)
        return {};
    // The bare % after %2 is followed by a blank, not a digit, so arg() keeps it as the percent
    // sign.
    return u"%1 %2% %3"_s.arg(asrLanguageBenchmarkModelDisplayName(model), QString::number(result->percentage, 'f', 1),
                              ASRLanguageBenchmarkResult::metricRawText(result->metric));
}

} // namespace

// The action holds the state through a QPointer, so a click that comes after the state is
// destroyed ends in changeBackendDetached() without effect.
ModelSectionViewModel::Actions ModelSectionViewModel::Actions::of(VirevidState& state) {
    const QPointer<VirevidState> held(&state);
    return {.changeBackend = [held](ASRBackend backend, std::optional<VirevidModel> model, bool explicitChoice) {
        changeBackendDetached(held, backend, model, explicitChoice);
    }};
}

ModelSectionViewModel::ModelSectionViewModel(const SettingsPageServices& services, QObject* parent)
    : ModelSectionViewModel(services, Actions::of(services.state), parent) {}

// Takes the actions from outside, so a caller can replace the backend change. changeBackend may be
// left empty: each callback tests it before the call.
ModelSectionViewModel::ModelSectionViewModel(const SettingsPageServices& services, Actions actions, QObject* parent)
    : QObject(parent), m_services(services), m_actions(std::move(actions)) {
    ModelManager& models = m_services.speechModels;
    // All five cards get these same services. The cancel action checks that the manager still
    // exists, while the directory getter holds a plain reference to its store, which must
    // therefore outlive the cards.
    const ModelCardServices shared{
        .cancelDownload = [manager = QPointer<ModelManager>(&models)] {
            if (manager)
                manager->cancelDownload();
        },
        .workspace = m_services.workspace,
        .speechModelsDirectory = [&store = models.store()] { return store.speechModelsDirectory(); },
        .announcer = m_services.modelDownloadAnnouncer,
    };
    // Has to come before the loop, because each card is constructed from its entry in m_inputs.
    readInputs();
    for (int i = 0; i < 5; ++i)
        m_cards[i] = new ModelCardViewModel(shared, m_inputs[i], this);
    m_systemSpeechCard = new AppleSpeechModelCardViewModel(m_services.state, m_services.dialogs, this);

    // Any of these changes re-reads the whole section rather than one card, because the values are
    // linked: a new current model, for instance, moves the selection from one card to another. The
    // signals in one braced list must share a signature, as the loop deduces a single type for
    // them.
    for (auto signal : {&ModelManager::largeTurboStateChanged, &ModelManager::smallStateChanged,
                        &ModelManager::parakeetStateChanged, &ModelManager::senseVoiceStateChanged,
                        &ModelManager::qwen3ASR17BStateChanged, &ModelManager::downloadSpeedBytesPerSecondChanged,
                        &ModelManager::currentModelChanged, &ModelManager::availableDiskSpaceGBChanged})
        connect(&models, signal, this, &ModelSectionViewModel::refresh);
    VirevidState& state = m_services.state;
    // The backend decides which card is selected, the language decides the Qwen badge, and the
    // capability storage decides whether the system speech card is present.
    for (auto signal : {&VirevidState::activeBackendChanged, &VirevidState::currentModelChanged,
                        &VirevidState::selectedLanguageCodeChanged, &VirevidState::appleSpeechCapabilityStorageChanged})
        connect(&state, signal, this, &ModelSectionViewModel::refresh);
    refresh();
    refreshDeprecated();
}

ModelSectionViewModel::~ModelSectionViewModel() = default;

QString ModelSectionViewModel::title() {
    return ModelSectionTexts::kSectionTitle.text();
}

QString ModelSectionViewModel::parakeetLanguagesTitle() {
    return ModelSectionTexts::kParakeetLanguagesTitle.text();
}

QString ModelSectionViewModel::senseVoiceLanguagesTitle() {
    return ModelSectionTexts::kSenseVoiceLanguagesTitle.text();
}

QString ModelSectionViewModel::qwen3LanguagesTitle() {
    return ModelSectionTexts::kQwen3LanguagesTitle.text();
}

QString ModelSectionViewModel::helpTitle() {
    return ModelSectionTexts::kPickerHelpTitle.text();
}

QString ModelSectionViewModel::qwen3RecommendationText() {
    return ModelSectionTexts::kQwen3Recommendation.text();
}

// Rounds to tens of megabytes, and from 1000 MB on to tenths of a gigabyte, in decimal units.
// 631,000,000 bytes give "~630 MB" and 1,620,000,000 give "~1.6 GB". The limit is tested on the
// rounded value, so 996,000,000 bytes become "~1.0 GB" and not "~1000 MB".
QString ModelSectionViewModel::approximateSizeText(qint64 bytes) {
    const double megabytes = static_cast<double>(bytes) / 1e6;
    const double tensOfMegabytes = std::round(megabytes / 10) * 10;
    if (tensOfMegabytes < 1000)
        return u"~%1 MB"_s.arg(static_cast<qint64>(tensOfMegabytes));
    return u"~%1 GB"_s.arg(QString::number(std::round(megabytes / 100) / 10, 'f', 1));
}

// Deprecated models are looked up again here because no signal connected in the constructor
// reports a change to them.
void ModelSectionViewModel::appeared() {
    refresh();
    refreshDeprecated();
}

ASRBackend ModelSectionViewModel::activeBackend() const {
    // A stored text that names no backend counts as none, and none is Parakeet.
    return asrBackendFromRaw(m_services.state.activeBackend()).value_or(ASRBackend::parakeet);
}

// False without an artifact, and also when there is one but no byte of it has been kept.
bool ModelSectionViewModel::hasRetainedDownload(const std::optional<ResumableModelDownloadArtifact>& artifact) const {
    return artifact && artifact->resumableBytes(m_services.speechModels.store().files()).bytes > 0;
}

// Gives a reason only to a model that is not installed. An installed one stays free of it even
// while downloads are unavailable, since it needs none.
std::optional<QString> ModelSectionViewModel::downloadReason(const ModelInstallationState& state) const {
    const ModelManager& models = m_services.speechModels;
    if (models.downloadsAvailable() || state.kind != InstallKind::notInstalled)
        return std::nullopt;
    return models.downloadsUnavailableText();
}

// The artifact drives this card. Without one the size falls back to the fixed text, no download
// callback is set, and a model that is not installed shows a reason in its place. An artifact with
// a byte count of 0 can still be downloaded but shows the fixed size.
ModelCardInputs ModelSectionViewModel::parakeetInputs() {
    const ModelManager& models = m_services.speechModels;
    const std::optional<ResumableModelDownloadArtifact> artifact = models.parakeetArtifact();
    ModelCardInputs inputs;
    inputs.displayName = asrLanguageBenchmarkModelDisplayName(BenchmarkModel::parakeet);
    inputs.modelDescription = asrLanguageBenchmarkModelCardSpecsText("model_parakeet_specs");
    inputs.approximateSize =
        artifact && artifact->expectedByteCount > 0 ? approximateSizeText(artifact->expectedByteCount) : kParakeetSize;
    // No weights come with the program: the card shows the store's state.
    inputs.isBundled = false;
    inputs.isSelected = activeBackend() == ASRBackend::parakeet;
    inputs.installationState = models.parakeetState();
    inputs.downloadSpeed = models.downloadSpeedText();
    inputs.hasRetainedDownload = hasRetainedDownload(artifact);
    // Nothing to fetch: the reason says how to put the file in place.
    if (!artifact && inputs.installationState.kind == InstallKind::notInstalled)
        inputs.unavailableReason =
            models.downloadsAvailable() ? ModelSectionTexts::kParakeetNotOffered.text() : models.downloadsUnavailableText();
    // Asks the manager for the state at the moment of the click, since the state copied into the
    // inputs may be older.
    inputs.onSelect = [this] {
        if (isInstalledState(m_services.speechModels.parakeetState()) && m_actions.changeBackend)
            m_actions.changeBackend(ASRBackend::parakeet, std::nullopt, false);
    };
    if (artifact)
        inputs.onDownload = [this] { startDownload(SectionDownload::parakeet); };
    inputs.onDelete = [this] { deleteUnlessInUse(Card::parakeet); };
    inputs.onShowInFinder = [this] { reveal(m_services.speechModels.store().parakeetModelDirectory()); };
    return inputs;
}

ModelCardInputs ModelSectionViewModel::senseVoiceInputs() {
    const ModelManager& models = m_services.speechModels;
    ModelCardInputs inputs;
    inputs.displayName = asrLanguageBenchmarkModelDisplayName(BenchmarkModel::senseVoice);
    inputs.modelDescription = asrLanguageBenchmarkModelCardSpecsText("model_sensevoice_specs");
    inputs.approximateSize = kSenseVoiceSize;
    inputs.isSelected = activeBackend() == ASRBackend::senseVoice;
    inputs.installationState = models.senseVoiceState();
    inputs.downloadSpeed = models.downloadSpeedText();
    inputs.hasRetainedDownload = models.hasKeptOnnxFolderDownload(ModelManager::DownloadTarget::senseVoice);
    // A missing runtime takes precedence over missing downloads and is reported in any install
    // state. If the check itself was not supplied, the runtime counts as unavailable.
    if (!m_services.senseVoiceRuntimeAvailable || !m_services.senseVoiceRuntimeAvailable())
        inputs.unavailableReason = ModelSectionTexts::kSenseVoiceRuntimeUnavailable.text();
    else
        inputs.unavailableReason = downloadReason(inputs.installationState);
    // Passes true for explicitChoice, as the Qwen card does; the Parakeet and Virevid cards pass
    // false.
    inputs.onSelect = [this] {
        if (m_actions.changeBackend)
            m_actions.changeBackend(ASRBackend::senseVoice, std::nullopt, true);
    };
    inputs.onDownload = [this] { startDownload(SectionDownload::senseVoice); };
    inputs.onDelete = [this] { deleteUnlessInUse(Card::senseVoice); };
    inputs.onShowInFinder = [this] { reveal(m_services.speechModels.senseVoiceModelFolder()); };
    return inputs;
}

ModelCardInputs ModelSectionViewModel::qwen3Inputs() {
    const ModelManager& models = m_services.speechModels;
    ModelCardInputs inputs;
    inputs.displayName = asrLanguageBenchmarkModelDisplayName(BenchmarkModel::qwen3ASR17B);
    inputs.modelDescription = asrLanguageBenchmarkModelCardSpecsText("model_qwen3_specs");
    // Its files and sizes are ModelScope's list at download time: no size
    // can be told before.
    inputs.isSelected = activeBackend() == ASRBackend::qwen3Asr17BMLX8Bit;
    inputs.installationState = models.qwen3ASR17BState();
    inputs.downloadSpeed = models.downloadSpeedText();
    inputs.hasRetainedDownload = models.hasKeptOnnxFolderDownload(ModelManager::DownloadTarget::qwen3ASR17B);
    // The system must support the model and the runtime must be there. The system is asked first,
    // so on an unsupported one the runtime check is not run; an unset check counts as no runtime.
    const bool runs = m_services.state.services().osFeatures.qwen3ASRSystemSupported() &&
                      m_services.qwen3RuntimeAvailable && m_services.qwen3RuntimeAvailable();
    if (!runs)
        inputs.unavailableReason = ModelError::runtimeUnsupported().userText();
    else
        inputs.unavailableReason = downloadReason(inputs.installationState);
    inputs.onSelect = [this] {
        if (m_actions.changeBackend)
            m_actions.changeBackend(ASRBackend::qwen3Asr17BMLX8Bit, std::nullopt, true);
    };
    inputs.onDownload = [this] { startDownload(SectionDownload::qwen3ASR17B); };
    inputs.onDelete = [this] { deleteUnlessInUse(Card::qwen3); };
    inputs.onShowInFinder = [this] { reveal(m_services.speechModels.store().qwen3ModelDirectory()); };
    return inputs;
}

// Serves both Virevid cards, and the model passed in picks the texts, state, artifact and download
// target. Unlike the other cards, its delete callback leads to a question first.
ModelCardInputs ModelSectionViewModel::virevidInputs(VirevidModel model) {
    const ModelManager& models = m_services.speechModels;
    const bool turbo = model == VirevidModel::largeTurbo;
    const BenchmarkModel benchmark = turbo ? BenchmarkModel::virevidTurbo : BenchmarkModel::virevidSmall;
    ModelCardInputs inputs;
    inputs.displayName = asrLanguageBenchmarkModelDisplayName(benchmark);
    inputs.modelDescription =
        asrLanguageBenchmarkModelCardSpecsText(turbo ? "model_large_description" : "model_small_description");
    // The size of the file the catalogue offers; without one nothing is
    // offered and no size can be told.
    if (models.catalogue())
        inputs.approximateSize = approximateSizeText(models.catalogue()->virevidConfig(model).archiveByteCount);
    // Both halves are needed: while another backend is active neither Virevid card is selected,
    // whatever model the manager holds as current.
    inputs.isSelected = activeBackend() == ASRBackend::virevid && models.currentModel() == model;
    inputs.installationState = models.virevidState(model);
    inputs.downloadSpeed = models.downloadSpeedText();
    inputs.hasRetainedDownload = hasRetainedDownload(models.virevidArtifact(model));
    inputs.unavailableReason = downloadReason(inputs.installationState);
    inputs.onSelect = [this, model] { selectVirevid(model); };
    inputs.onDownload = [this, turbo] { startDownload(turbo ? SectionDownload::largeTurbo : SectionDownload::small); };
    inputs.onDelete = [this, model] { confirmVirevidDelete(model); };
    return inputs;
}

// Badge and tooltip are set only when the benchmark recommends another model for the selected
// language. Otherwise they keep the defaults of the new Shown, so a badge from the previous
// language goes away.
void ModelSectionViewModel::fillQwen3Block(Shown& shown) const {
    const TranscriptionLanguage language = m_services.state.languages().selectedLanguage();
    if (const std::optional<BenchmarkModel> better = asrLanguageBenchmarkQwen3CardRecommendation(language)) {
        shown.qwen3Badge = ModelSectionTexts::kQwen3RecommendedForLanguage.text().arg(transcriptionLanguageNativeName(language),
                                                                   asrLanguageBenchmarkModelDisplayName(*better));
        QStringList lines;
        // The recommended model comes first, so the tooltip reads as a comparison with Qwen's own
        // result after it.
        for (const BenchmarkModel model : {*better, BenchmarkModel::qwen3ASR17B}) {
            const QString line = qwen3TooltipLine(model, language);
            if (!line.isEmpty())
                lines.append(line);
        }
        shown.qwen3Tooltip = lines.join(u" \u00b7 "_s) + u'\n' + asrLanguageBenchmarkCaption();
    }
    // Without a memory reading the amount is 0, which brings up the warning. Memory exactly equal
    // to the recommended amount does not.
    const qint64 memory = m_services.physicalMemoryBytes ? m_services.physicalMemoryBytes() : 0;
    shown.qwen3MemoryWarning = memory < kQwen3RecommendedMemoryBytes;
}

// Needs the preview setting, the system feature and a fitting capability reason, in that order.
// Only the three reasons listed hide the card; under any other it stays, so a newly added reason
// shows the card unless it is listed here.
bool ModelSectionViewModel::isSystemSpeechCardPresent() const {
    VirevidState& state = m_services.state;
    if (!isAppleSpeechTranscriberPreviewEnabled(state.services().settings) ||
        !state.services().osFeatures.systemSpeechAnalyzerAvailable())
        return false;
    switch (state.systemSpeech().appleSpeechCapabilityStorage.reason) {
    case AppleSpeechCapabilityReason::rolloutDisabled:
    case AppleSpeechCapabilityReason::unsupportedOS:
    case AppleSpeechCapabilityReason::unsupportedHardware: return false;
    default: return true;
    }
}

// Empty means no warning. Only the large turbo model is measured, and once it is installed the
// question no longer arises.
QString ModelSectionViewModel::diskSpaceWarningText() const {
    const ModelManager& models = m_services.speechModels;
    // Without a catalogue nothing can be downloaded, so nothing can lack room.
    if (!models.hasDiskSpaceMeasurement() || !models.catalogue() || isInstalledState(models.largeTurboState()))
        return {};
    // With 1.5 reported, free becomes 1,610,612,736 bytes; a fraction of a byte is cut off.
    const auto free = static_cast<qint64>(models.availableDiskSpaceGB() * kSectionBytesPerGiB);
    const std::optional<ResumableModelDownloadArtifact> artifact = models.virevidArtifact(VirevidModel::largeTurbo);
    // Bytes kept from an earlier attempt go into the calculation of the need, so a resumed
    // download is not treated like a new one.
    const qint64 downloaded = artifact ? artifact->resumableBytes(models.store().files()).bytes : 0;
    const qint64 needed =
        ModelManager::requiredInstallBytes(models.catalogue()->virevidConfig(VirevidModel::largeTurbo), downloaded);
    // Free space that exactly matches the need is enough.
    if (free >= needed)
        return {};
    return ModelSectionTexts::kDiskSpaceWarning.text().arg(QString::number(models.availableDiskSpaceGB(), 'f', 1));
}

// Gives one row per failed install, in the fixed order of this table, which differs from the card
// order. Name and reason go into one arg() call, so a %1 inside an error text is not taken for a
// mark.
QStringList ModelSectionViewModel::failureRowTexts() const {
    const ModelManager& models = m_services.speechModels;
    const std::pair<BenchmarkModel, ModelInstallationState> installs[] = {
        {BenchmarkModel::virevidTurbo, models.largeTurboState()},
        {BenchmarkModel::virevidSmall, models.smallState()},
        {BenchmarkModel::senseVoice, models.senseVoiceState()},
        {BenchmarkModel::qwen3ASR17B, models.qwen3ASR17BState()},
        {BenchmarkModel::parakeet, models.parakeetState()},
    };
    QStringList rows;
    for (const auto& [model, state] : installs)
        if (state.kind == InstallKind::failed)
            rows.append(ModelSectionTexts::kFailureRow.text().arg(asrLanguageBenchmarkModelDisplayName(model), state.error));
    return rows;
}

// The position is the only link between an entry and its card: refresh() hands m_inputs[i] to
// m_cards[i]. A new model needs an entry here and a higher bound in both loops that run to 5.
void ModelSectionViewModel::readInputs() {
    m_inputs[0] = parakeetInputs();
    m_inputs[1] = senseVoiceInputs();
    m_inputs[2] = qwen3Inputs();
    m_inputs[3] = virevidInputs(VirevidModel::largeTurbo);
    m_inputs[4] = virevidInputs(VirevidModel::small);
}

// The cards get their inputs on every call, before the comparison, so a change that concerns only
// a card, such as the download speed, reaches it even when the function returns early. changed()
// covers just the values gathered in Shown.
void ModelSectionViewModel::refresh() {
    readInputs();
    for (int i = 0; i < 5; ++i)
        m_cards[i]->setInputs(m_inputs[i]);

    Shown shown;
    fillQwen3Block(shown);
    shown.showsSystemSpeechCard = isSystemSpeechCardPresent();
    shown.diskSpaceWarning = diskSpaceWarningText();
    shown.failureRows = failureRowTexts();
    if (shown == m_shown)
        return;
    // Stored before the signal goes out, so a listener that reads back at once finds the new
    // values.
    m_shown = std::move(shown);
    Q_EMIT changed();
}

// Returns null for an index out of range. The view model keeps ownership, and a returned card is
// scheduled for deletion at the next rebuild, so a caller should not hold it past
// deprecatedChanged().
DeprecatedModelCardViewModel* ModelSectionViewModel::deprecatedCard(int index) const {
    if (index < 0 || index >= deprecatedCount())
        return nullptr;
    return m_deprecatedCards[static_cast<std::size_t>(index)];
}

// Makes a new popover on each call, or returns null when the name matches no entry; the match is
// exact, including case. The owner is handed to the popover, and the view model keeps no pointer
// to it.
ModelLanguageBenchmarkPopoverViewModel* ModelSectionViewModel::makeLanguagesPopover(const QString& which,
                                                                                  QObject* owner) const {
    struct Popover {
        const char* name;
        QString title;
        std::vector<TranscriptionLanguage> languages;
        BenchmarkModel model;
    };
    // The Virevid cards take the Parakeet title: there is no Virevid one.
    const Popover popovers[] = {
        {"parakeet", ModelSectionTexts::kParakeetLanguagesTitle.text(), parakeetLanguages(), BenchmarkModel::parakeet},
        {"senseVoice", ModelSectionTexts::kSenseVoiceLanguagesTitle.text(), senseVoiceLanguages(), BenchmarkModel::senseVoice},
        {"qwen3", ModelSectionTexts::kQwen3LanguagesTitle.text(), qwen3Languages(), BenchmarkModel::qwen3ASR17B},
        {"largeTurbo", ModelSectionTexts::kParakeetLanguagesTitle.text(), virevidLanguages(), BenchmarkModel::virevidTurbo},
        {"small", ModelSectionTexts::kParakeetLanguagesTitle.text(), virevidLanguages(), BenchmarkModel::virevidSmall},
    };
    for (const Popover& popover : popovers) {
        if (which != QLatin1StringView(popover.name))
            continue;
        // The table is const, so the list is copied before it is sorted and then moved into the
        // popover.
        std::vector<TranscriptionLanguage> languages = popover.languages;
        std::sort(languages.begin(), languages.end(), transcriptionLanguageModelCardOrder);
        return new ModelLanguageBenchmarkPopoverViewModel(m_services.state, m_services.settings, popover.title,
                                                          std::move(languages), popover.model, owner);
    }
    return nullptr;
}

// Rebuilds every card when the list of installed deprecated models has changed. When it has not,
// the existing cards stay and no signal is sent, so calling this again costs only the lookup.
void ModelSectionViewModel::refreshDeprecated() {
    const ModelStore& store = m_services.speechModels.store();
    std::vector<DeprecatedModel> installed = DeprecatedModel::installed(store);
    if (installed == m_deprecated && installed.size() == m_deprecatedCards.size())
        return;
    m_deprecated = std::move(installed);
    // A card asks for this from inside its own delete: it goes once that returns.
    for (DeprecatedModelCardViewModel* card : m_deprecatedCards)
        card->deleteLater();
    // The outgoing cards still exist until the event loop runs, but clearing the list now keeps
    // deprecatedCard() from handing one out.
    m_deprecatedCards.clear();
    for (const DeprecatedModel& model : m_deprecated)
        m_deprecatedCards.push_back(new DeprecatedModelCardViewModel(
            model, store.files(), m_services.workspace,
            [self = QPointer<ModelSectionViewModel>(this)] {
                // The card calls this after its delete; the QPointer turns the call into nothing
                // if the view model is already gone.
                if (self)
                    self->refreshDeprecated();
            },
            this));
    // Sent last, when the list holds all the new cards, so listeners do not see it half filled.
    Q_EMIT deprecatedChanged();
}

// Ignores a model that is not installed. With Virevid already active only the model is switched;
// otherwise a backend change is needed too.
void ModelSectionViewModel::selectVirevid(VirevidModel model) {
    ModelManager& models = m_services.speechModels;
    if (!isInstalledState(models.virevidState(model)))
        return;
    if (activeBackend() == ASRBackend::virevid) {
        models.selectModel(model);
        return;
    }
    // The selection is saved before the backend change starts, so the manager already has the
    // chosen model when Virevid becomes active. The save also stands if the change later fails, as
    // that failure is only logged.
    models.saveModelSelection(model);
    if (m_actions.changeBackend)
        m_actions.changeBackend(ASRBackend::virevid, model, false);
}

void ModelSectionViewModel::startDownload(ModelManager::DownloadTarget target) const {
    downloadDetached(QPointer<ModelManager>(&m_services.speechModels), target);
}

// Tests at the moment of deletion whether the model is in use, and if so does nothing and reports
// nothing. As activeBackend() falls back to Parakeet, a stored text that names no backend protects
// the Parakeet files.
void ModelSectionViewModel::deleteUnlessInUse(Card which) const {
    ModelManager& models = m_services.speechModels;
    const ASRBackend backend = activeBackend();
    try {
        switch (which) {
        case Card::senseVoice:
            if (backend != ASRBackend::senseVoice)
                models.deleteSenseVoice();
            break;
        case Card::qwen3:
            if (backend != ASRBackend::qwen3Asr17BMLX8Bit)
                models.deleteQwen3ASR17B();
            break;
        case Card::largeTurbo:
        case Card::small: {
            const VirevidModel model = which == Card::largeTurbo ? VirevidModel::largeTurbo : VirevidModel::small;
            // Only the current model of an active Virevid backend is kept. With large turbo in
            // use, small can be deleted; with Parakeet active, both can.
            if (backend == ASRBackend::virevid && m_services.state.currentModel() == model)
                break;
            if (model == VirevidModel::largeTurbo)
                models.deleteLargeTurbo();
            else
                models.deleteSmall();
            break;
        }
        case Card::parakeet:
            if (backend != ASRBackend::parakeet)
                models.deleteParakeet();
            break;
        }
    } catch (const std::exception& error) {
        // The card keeps showing the model as installed: nothing else to say.
        logLine(kSectionLogTag, u"Delete failed: %1"_s.arg(sectionErrorText(error)));
    }
}

// Only asks the question; deleteUnlessInUse() runs from the callback and checks again, because the
// user may have switched to this model while the alert was open.
void ModelSectionViewModel::confirmVirevidDelete(VirevidModel model) {
    AlertSpec alert;
    alert.title = ModelSectionTexts::kDeleteConfirmTitle.text();
    alert.message = ModelSectionTexts::kDeleteConfirmMessage.text();
    // Cancel first: the default button of a destructive question keeps the
    // model, and Escape presses it.
    alert.buttons = {ModelSectionTexts::kCancel.text(), ModelSectionTexts::kDelete.text()};
    alert.style = AlertSpec::Style::warning;
    // These two indexes and the button == 1 test below rely on the order of alert.buttons, so all
    // of them must change together.
    alert.destructiveButtonIndex = 1;
    alert.escapeButtonIndex = 0;
    const Card card = model == VirevidModel::largeTurbo ? Card::largeTurbo : Card::small;
    // The answer may arrive after this function has returned, so the card is captured by value and
    // the view model through a QPointer.
    m_services.dialogs.showAlert(alert, [self = QPointer<ModelSectionViewModel>(this), card](int button) {
        if (button == 1 && self)
            self->deleteUnlessInUse(card);
    });
}

void ModelSectionViewModel::reveal(const QString& folder) const {
    m_services.workspace.openFolder(folder);
}
