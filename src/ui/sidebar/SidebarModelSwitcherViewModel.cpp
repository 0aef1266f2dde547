/*
 * Turns the app state, the model manager and the meeting lifecycle into what the sidebar's model
 * and language popover shows, and turns clicks back into switches. Change signals from those
 * sources lead to one refresh(), which rebuilds both lists and the displayed values and announces
 * only what differs. A choice does not edit the lists itself: it calls an injected action, the
 * model manager or the language state, and the display follows through their signals. The injected
 * actions start coroutines that nobody awaits, so these guard against a state that is gone and log
 * their own failures. The flags that depend on a meeting are read again just before a model choice
 * is acted on.
 */
#include "ui/sidebar/SidebarModelSwitcherViewModel.h"

#include "core/Log.h"
#include "models/manager/ModelManager.h"
#include "platform/os/OsFeatures.h"
#include "recognition/applespeech/AppleSpeechCapabilitySnapshot.h"
#include "recognition/applespeech/AppleSpeechSettings.h"
#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"
#include "state/languages/LanguagesState.h"
#include "state/models/ModelsState.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "state/systemspeech/SystemSpeechStateCommon.h"
#include "ui/sidebar/ModelSwitcherTexts.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <exception>
#include <utility>

using namespace Qt::Literals::StringLiterals;
using namespace ModelSwitcherTexts;

namespace {

const QString kTag = u"Sidebar"_s;

using Model = ASRLanguageBenchmarkModel;

// Every other installation kind counts as absent, which disables the model's row and gives it the
// "not installed" note.
bool isInstalled(const ModelInstallationState& state) {
    return state.kind == ModelInstallationState::Kind::installed;
}

// Runs a switch the view does not wait for; its failures are the app
// state's to report, so only a line is left here.
QCoro::Task<void> runDetached(QPointer<VirevidState> state, ASRBackend backend,
                              std::optional<VirevidModel> model, bool clearCrashBreaker) {
    // The arguments are taken by value because the coroutine outlives the call that started it;
    // references would dangle after the first suspension. The pointer turns null when the state is
    // destroyed, and then there is nothing to switch.
    if (!state)
        co_return;
    // The caller drops the returned task, so an exception that left this coroutine would reach
    // nobody. Both handlers are needed: the second catches what does not derive from
    // std::exception and so has no message to log.
    try {
        QCoro::Task<void> change = state->models().changeBackend(backend, model, clearCrashBreaker);
        co_await std::move(change);
    } catch (const std::exception& error) {
        logLine(kTag, u"Backend change failed: %1"_s.arg(QString::fromUtf8(error.what())));
    } catch (...) {
        logLine(kTag, u"Backend change failed"_s);
    }
}

// Built like runDetached. The flag handed on tells the refresh whether system speech is the
// backend in use at this moment, not whether its row is shown.
QCoro::Task<void> refreshDetached(QPointer<VirevidState> state) {
    if (!state)
        co_return;
    try {
        QCoro::Task<void> refresh =
            state->systemSpeech().refreshAppleSpeechCapability(isAppleSpeechBackend(state->activeBackend()));
        co_await std::move(refresh);
    } catch (...) {
        logLine(kTag, u"System speech capability refresh failed"_s);
    }
}

} // namespace

// --- The lists ------------------------------------------------------------------------

int SidebarModelEntryListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: Qt asks for children of a row with a valid parent, and the answer must be 0 or
    // views would treat the rows as a tree.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant SidebarModelEntryListModel::data(const QModelIndex& index, int role) const {
    // Rejects an index that is out of range, has a parent or belongs to another model, so the
    // subscript below stays inside m_rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case BenchmarkModelRole: return asrLanguageBenchmarkModelRawText(row.model);
    case Qt::DisplayRole:
    case TitleRole: return row.title;
    case IsSelectedRole: return row.isSelected;
    case IsEnabledRole: return row.isEnabled;
    case CellTextRole: return row.cellText;
    // Handed over as a plain int, which QML can compare with the values of the registered
    // CellStyle enum.
    case CellStyleRole: return static_cast<int>(row.cellStyle);
    case NoteRole: return row.note;
    default: return {};
    }
}

// These strings are the names QML delegates bind to, so renaming one breaks the delegates without
// a compile error. The map replaces the base class's names, so Qt::DisplayRole answers data() but
// has no name here.
QHash<int, QByteArray> SidebarModelEntryListModel::roleNames() const {
    return {{BenchmarkModelRole, "benchmarkModel"}, {TitleRole, "title"},       {IsSelectedRole, "isSelected"},
            {IsEnabledRole, "isEnabled"},           {CellTextRole, "cellText"}, {CellStyleRole, "cellStyle"},
            {NoteRole, "note"}};
}

void SidebarModelEntryListModel::setRows(std::vector<Row> rows) {
    // Rows are matched by model alone. If the checkmark moves from Parakeet to SenseVoice, the
    // models still line up and just rows 0 and 1 send dataChanged; if the system speech row
    // appears, five rows become six and the list resets.
    replaceRows(m_rows, std::move(rows), [](const Row& a, const Row& b) { return a.model == b.model; });
}

int SidebarLanguageMenuModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant SidebarLanguageMenuModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case CodeRole: return row.code;
    case Qt::DisplayRole:
    case NameRole: return row.name;
    case IsSelectedRole: return row.isSelected;
    default: return {};
    }
}

QHash<int, QByteArray> SidebarLanguageMenuModel::roleNames() const {
    return {{CodeRole, "code"}, {NameRole, "name"}, {IsSelectedRole, "isSelected"}};
}

void SidebarLanguageMenuModel::setRows(std::vector<Row> rows) {
    // The code identifies a language. Picking another one changes isSelected in two rows and
    // signals those two, while a different set or order of codes resets the menu.
    replaceRows(m_rows, std::move(rows), [](const Row& a, const Row& b) { return a.code == b.code; });
}

// --- The switcher ---------------------------------------------------------------------

SidebarModelSwitcherViewModel::Actions SidebarModelSwitcherViewModel::Actions::of(VirevidState& state) {
    // The lambdas may be called after the state is destroyed, so they capture a guarded pointer
    // rather than the reference.
    const QPointer<VirevidState> held(&state);
    return {
        .changeBackend =
            [held](ASRBackend backend, std::optional<VirevidModel> model, bool clearCrashBreaker) {
                // The task is dropped on purpose: a QCoro task starts running when called and
                // carries on after its handle is destroyed, so the click returns at the first
                // suspension.
                runDetached(held, backend, model, clearCrashBreaker);
            },
        .retryModelLoad =
            [held] {
                if (held)
                    held->models().retryModelLoad();
            },
        .refreshAppleSpeechCapability = [held] { refreshDetached(held); },
    };
}

SidebarModelSwitcherViewModel::SidebarModelSwitcherViewModel(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {
    VirevidState& state = m_services.state;
    // The braced list deduces a single element type, so each signal added here must have the same
    // signature as the others. Passing this as receiver ends the connections with the view model.
    // A source that is left out would leave the popover stale until another signal arrives.
    for (auto signal : {&VirevidState::activeBackendChanged, &VirevidState::isModelLoadedChanged,
                        &VirevidState::modelLoadErrorChanged, &VirevidState::selectedLanguageCodeChanged,
                        &VirevidState::currentModelChanged, &VirevidState::appleSpeechCapabilityStorageChanged,
                        &VirevidState::appleSpeechLanguageMappingsChanged})
        connect(&state, signal, this, &SidebarModelSwitcherViewModel::refresh);
    ModelManager& models = m_services.models;
    for (auto signal : {&ModelManager::smallStateChanged, &ModelManager::largeTurboStateChanged,
                        &ModelManager::parakeetStateChanged, &ModelManager::senseVoiceStateChanged,
                        &ModelManager::qwen3ASR17BStateChanged, &ModelManager::currentModelChanged})
        connect(&models, signal, this, &SidebarModelSwitcherViewModel::refresh);
    if (m_services.observeMeetingLifecycle)
        m_services.observeMeetingLifecycle(this, [this] { refresh(); });
    // Fills the lists and m_shown once, so that QML reads real values before any source has
    // changed.
    refresh();
}

SidebarModelSwitcherViewModel::~SidebarModelSwitcherViewModel() = default;

QString SidebarModelSwitcherViewModel::languageLabel() {
    return kLanguage.text();
}

QString SidebarModelSwitcherViewModel::modelLabel() {
    return kModel.text();
}

QString SidebarModelSwitcherViewModel::retryTitle() {
    return kRetry.text();
}

QString SidebarModelSwitcherViewModel::metricHeader() {
    return kMetricHeader.text();
}

QString SidebarModelSwitcherViewModel::benchmarkCaption() {
    return asrLanguageBenchmarkCaption();
}

QString SidebarModelSwitcherViewModel::speechModelsLinkTitle() {
    return kSpeechModelsLink.text();
}

QString SidebarModelSwitcherViewModel::modelAccessibleValue() const {
    // Both texts go into one arg() call, which substitutes them in a single pass; with chained
    // calls a percent sign and digit inside a model name could be taken for a placeholder.
    return kModelValue.text().arg(m_shown.currentModelName, m_shown.statusText);
}

ASRBackend SidebarModelSwitcherViewModel::activeBackend() const {
    // The fallback reaches further than the name shown: with Parakeet as the result the language
    // row is dimmed and chooseLanguage() refuses every row.
    return asrBackendFromRaw(m_services.state.activeBackend()).value_or(ASRBackend::parakeet);
}

// The language the benchmark column is about. An explicit selection wins; automatic falls back to
// the first language the system prefers, and the result is empty if that maps to none, which
// leaves the cells blank.
std::optional<TranscriptionLanguage> SidebarModelSwitcherViewModel::comparisonLanguage() const {
    const TranscriptionLanguage selected = m_services.state.languages().selectedLanguage();
    if (selected != TranscriptionLanguage::automatic)
        return selected;
    const LanguagesState& languages = m_services.state.languages();
    const QStringList preferred = languages.systemPreferredLanguages ? languages.systemPreferredLanguages() : QStringList();
    // value(0) gives a null string for an empty list, where at(0) would be out of range.
    return transcriptionLanguageFromSystemPreferredLanguage(preferred.value(0));
}

QString SidebarModelSwitcherViewModel::languageDisplayName(TranscriptionLanguage language) const {
    // With system speech, automatic gets its own label; the other backends use the language's
    // usual name. The result therefore depends on the active backend and must be computed again
    // when that changes, as refresh() does.
    if (activeBackend() == ASRBackend::appleSpeechTranscriber && language == TranscriptionLanguage::automatic)
        return kAppleSpeechSystemLanguage.text();
    return transcriptionLanguageNativeName(language);
}

bool SidebarModelSwitcherViewModel::isMeetingRunning() const {
    return m_services.state.models().isMeetingLifecycleBlockingSwitch();
}

bool SidebarModelSwitcherViewModel::isAppleSpeechCandidateOnThisSystem() const {
    // Both the preview setting and the operating system must allow it. This says nothing about
    // readiness, which entryRows() reads separately.
    return isAppleSpeechTranscriberPreviewEnabled(m_services.state.services().settings) &&
           m_services.state.services().osFeatures.systemSpeechAnalyzerAvailable();
}

bool SidebarModelSwitcherViewModel::isAppleSpeechEntryPresent() const {
    if (!isAppleSpeechCandidateOnThisSystem())
        return false;
    // Only these three reasons hide the entry. With any other one it stays listed and is merely
    // disabled until the capability is ready, and a reason added to the enum later is shown by
    // default.
    switch (m_services.state.systemSpeech().appleSpeechCapabilityStorage.reason) {
    case AppleSpeechCapabilityReason::rolloutDisabled:
    case AppleSpeechCapabilityReason::unsupportedOS:
    case AppleSpeechCapabilityReason::unsupportedHardware: return false;
    default: return true;
    }
}

// Decides which models compete for the best figure in a language. Installation is not asked, so a
// model that is not downloaded can still hold the best mark and keep an installed one from getting
// it.
bool SidebarModelSwitcherViewModel::isBenchmarkCandidate(ASRLanguageBenchmarkModel model,
                                                         TranscriptionLanguage language) const {
    switch (model) {
    case Model::parakeet:
    case Model::senseVoice:
    case Model::virevidTurbo:
    case Model::virevidSmall: return true;
    case Model::qwen3ASR17B: return m_services.state.services().osFeatures.qwen3ASRSystemSupported();
    case Model::appleSpeech:
        return isAppleSpeechCandidateOnThisSystem() && m_services.state.models().appleSpeechSupportsLanguage(language);
    }
    // Reached only by a value outside the enumerators. The switch has no default, so the compiler
    // can warn when a new model lacks a case.
    return false;
}

std::vector<SidebarModelEntryListModel::Row> SidebarModelSwitcherViewModel::entryRows(
    std::optional<TranscriptionLanguage> comparison) const {
    using Row = SidebarModelEntryListModel::Row;
    using CellStyle = SidebarModelEntryListModel::CellStyle;
    // The shared inputs are read once up front, so all rows of one pass agree on the backend, the
    // model and the meeting.
    const ModelManager& models = m_services.models;
    const ASRBackend backend = activeBackend();
    const bool virevidActive = backend == ASRBackend::virevid;
    const VirevidModel virevidModel = models.currentModel();
    const bool meeting = isMeetingRunning();
    const bool qwenSystem = m_services.state.services().osFeatures.qwen3ASRSystemSupported();
    const bool appleReady = m_services.state.systemSpeech().appleSpeechCapabilityStorage.isReady();

    const auto cell = [&](Row& row) {
        // Without a comparison language the row keeps its default empty text and Empty style; the
        // entry itself is still listed.
        if (!comparison)
            return;
        const TranscriptionLanguage language = *comparison;
        // Support for system speech is asked of the app state, the other models' of the benchmark
        // table. This check comes before the lookup so that an unsupported language is told apart
        // from one that merely has no figure.
        const bool supported = row.model == Model::appleSpeech
                                   ? m_services.state.models().appleSpeechSupportsLanguage(language)
                                   : asrLanguageBenchmarkSupportsLanguage(language, row.model);
        if (!supported) {
            row.cellText = kUnsupported.text();
            row.cellStyle = CellStyle::Note;
            return;
        }
        const std::optional<ASRLanguageBenchmarkResult> result = asrLanguageBenchmarkResult(row.model, language);
        if (!result) {
            row.cellText = kNoData.text();
            row.cellStyle = CellStyle::Note;
            return;
        }
        // One decimal is always written: a percentage of 7 reads "7.0% " followed by the metric's
        // text.
        row.cellText = QString::number(result->percentage, 'f', 1) + u"% "_s +
                       ASRLanguageBenchmarkResult::metricRawText(result->metric);
        const bool best = asrLanguageBenchmarkIsBestForLanguage(
            row.model, language, [this, language](Model other) { return isBenchmarkCandidate(other, language); });
        row.cellStyle = best ? CellStyle::Best : CellStyle::Figure;
    };
    const auto entry = [&](Model model, bool selected, bool enabled) {
        Row row;
        row.model = model;
        row.title = model == Model::parakeet ? kParakeetName.text() : asrLanguageBenchmarkModelDisplayName(model);
        row.isSelected = selected;
        // A running meeting disables every row, the selected one included, whatever the model's
        // own condition.
        row.isEnabled = enabled && !meeting;
        // Must come after row.model is set, since the cell is looked up by it; a default row would
        // get Parakeet's figure.
        cell(row);
        return row;
    };
    // A model that must be downloaded first cannot be chosen, and says so.
    const auto downloadable = [&](Model model, bool selected, const ModelInstallationState& state, bool system) {
        // Both conditions are needed to choose the model, but only the missing download is noted.
        // Qwen3 installed on a system that does not support it is thus disabled with an empty
        // note, as a download would not help.
        Row row = entry(model, selected, isInstalled(state) && system);
        if (!isInstalled(state))
            row.note = kNotInstalled.text();
        return row;
    };

    // The order of the pushes is the order on screen, and chooseModelEntry() receives positions in
    // it.
    std::vector<Row> rows;
    // Parakeet counts as installed only with its files on disk, as the other
    // models do (a build that brings them along has installed them by now).
    rows.push_back(downloadable(Model::parakeet, backend == ASRBackend::parakeet, models.parakeetState(), true));
    rows.push_back(downloadable(Model::senseVoice, backend == ASRBackend::senseVoice, models.senseVoiceState(), true));
    rows.push_back(downloadable(Model::qwen3ASR17B, backend == ASRBackend::qwen3Asr17BMLX8Bit,
                                models.qwen3ASR17BState(), qwenSystem));
    // Built with entry() rather than downloadable(), so it has no note even when disabled and
    // never brings up the link to the speech model settings.
    if (isAppleSpeechEntryPresent())
        rows.push_back(entry(Model::appleSpeech, backend == ASRBackend::appleSpeechTranscriber, appleReady));
    // Both Virevid models run on one backend, so the checkmark needs the backend and the manager's
    // current model to match; the backend alone would check two rows.
    rows.push_back(downloadable(Model::virevidSmall, virevidActive && virevidModel == VirevidModel::small,
                                models.smallState(), true));
    rows.push_back(downloadable(Model::virevidTurbo, virevidActive && virevidModel == VirevidModel::largeTurbo,
                                models.largeTurboState(), true));
    return rows;
}

// Recomputes everything rather than tracking which source changed, so it may be called at any time
// and repeated calls with unchanged inputs send no signals.
void SidebarModelSwitcherViewModel::refresh() {
    const VirevidState& state = m_services.state;
    const ASRBackend backend = activeBackend();
    const TranscriptionLanguage selected = state.languages().selectedLanguage();
    const std::optional<TranscriptionLanguage> comparison = comparisonLanguage();

    Shown shown;
    shown.isLanguageRowDimmed = backend == ASRBackend::parakeet;
    shown.languageTooltip = shown.isLanguageRowDimmed ? kParakeetAutoOnly.text() : kLanguage.text();
    shown.selectedLanguageName = languageDisplayName(selected);
    // The error is tested first, so a failed load shows as failed even if a model still counts as
    // loaded. Neither an error nor a loaded model means loading.
    if (state.modelLoadError()) {
        shown.statusKind = Failed;
        shown.statusText = kFailed.text();
    } else if (state.isModelLoaded()) {
        shown.statusKind = Ready;
        shown.statusText = kReady.text();
    } else {
        shown.statusKind = Loading;
        shown.statusText = kLoading.text();
    }
    switch (backend) {
    case ASRBackend::virevid:
        // The backend does not say which Virevid model is in use, so the name comes from the model
        // manager.
        shown.currentModelName = ModelsState::virevidModelDisplayName(m_services.models.currentModel());
        break;
    case ASRBackend::senseVoice: shown.currentModelName = asrLanguageBenchmarkModelDisplayName(Model::senseVoice); break;
    case ASRBackend::qwen3Asr17BMLX8Bit:
        shown.currentModelName = asrLanguageBenchmarkModelDisplayName(Model::qwen3ASR17B);
        break;
    case ASRBackend::appleSpeechTranscriber:
        shown.currentModelName = asrLanguageBenchmarkModelDisplayName(Model::appleSpeech);
        break;
    case ASRBackend::parakeet: shown.currentModelName = kParakeetName.text(); break;
    }
    // The same condition as the Failed status, so the retry button appears exactly with it.
    shown.showsRetry = state.modelLoadError().has_value();
    shown.comparisonLanguageName = comparison ? transcriptionLanguageNativeName(*comparison) : QString();

    std::vector<SidebarLanguageMenuModel::Row> languageRows;
    for (const TranscriptionLanguage language : state.languages().availableLanguages())
        languageRows.push_back({transcriptionLanguageCode(language), languageDisplayName(language), language == selected});
    // The lists send their own signals, apart from changed(). A meeting that starts may alter
    // nothing but isEnabled: the entries then report their rows while the comparison below finds
    // m_shown equal and stays silent.
    m_languages.setRows(std::move(languageRows));
    m_entries.setRows(entryRows(comparison));
    const std::vector<SidebarModelEntryListModel::Row>& entries = m_entries.rows();
    // Read from the notes just set, so the link shows as soon as one listed model is not installed
    // and goes when the last is.
    shown.showsSpeechModelsLink = std::any_of(entries.begin(), entries.end(),
                                              [](const SidebarModelEntryListModel::Row& row) { return !row.note.isEmpty(); });

    if (shown == m_shown)
        return;
    // Stored before the signal, because QML calls the getters from within it and would otherwise
    // read the old values.
    m_shown = std::move(shown);
    Q_EMIT changed();
}

void SidebarModelSwitcherViewModel::setShowingModelSwitcher(bool showing) {
    // Without this test the popover's own dismissal, written back after a toggle has closed it,
    // would announce the same state twice.
    if (showing == m_isShowingModelSwitcher)
        return;
    m_isShowingModelSwitcher = showing;
    Q_EMIT isShowingModelSwitcherChanged();
}

void SidebarModelSwitcherViewModel::toggleModelSwitcher() {
    setShowingModelSwitcher(!m_isShowingModelSwitcher);
    if (!m_isShowingModelSwitcher)
        return;
    // The preview setting has no change signal of its own: opening reads it.
    refresh();
    // Runs after the rows are filled, so the popover opens with the readiness known so far. A
    // changed result comes back through the capability signal connected in the constructor.
    if (isAppleSpeechCandidateOnThisSystem() && m_services.actions.refreshAppleSpeechCapability)
        m_services.actions.refreshAppleSpeechCapability();
}

void SidebarModelSwitcherViewModel::chooseRetry() {
    // Covers a call that arrives after the load error has gone; the popover then stays as it is.
    if (!m_shown.showsRetry)
        return;
    setShowingModelSwitcher(false);
    if (m_services.actions.retryModelLoad)
        m_services.actions.retryModelLoad();
}

void SidebarModelSwitcherViewModel::openSpeechModelSettings() {
    setShowingModelSwitcher(false);
    VirevidState& state = m_services.state;
    // The target is set before the navigation, so it is already in place when the change of page
    // is noticed.
    state.setPendingSettingsScrollTarget(kSpeechModelsSettingsTarget.toString());
    state.setPendingNavigation(NavigationItem::settings);
}

void SidebarModelSwitcherViewModel::chooseModelEntry(int row) {
    // The flags shown may trail a meeting that just started: read afresh.
    refresh();
    const std::vector<SidebarModelEntryListModel::Row>& rows = m_entries.rows();
    // Checked against the list as just refreshed, since the position comes from the view: with
    // five rows left, row 5 is refused.
    if (row < 0 || row >= static_cast<int>(rows.size()) || !rows[static_cast<std::size_t>(row)].isEnabled)
        return;
    // Copied out before the popover closes and the switch starts, because a refresh set off by
    // either may replace the vector that rows refers to.
    const Model model = rows[static_cast<std::size_t>(row)].model;
    setShowingModelSwitcher(false);
    const auto change = [this](ASRBackend backend, bool clearCrashBreaker) {
        // An unset action makes the choice close the popover and do nothing more. These backends
        // have no model variant to pass, hence the nullopt.
        if (m_services.actions.changeBackend)
            m_services.actions.changeBackend(backend, std::nullopt, clearCrashBreaker);
    };
    // A new model needs a case here as well; without one, choosing its row would only close the
    // popover. The crash breaker flag is part of each choice: true for SenseVoice and Qwen3, false
    // for the others.
    switch (model) {
    case Model::parakeet: change(ASRBackend::parakeet, false); break;
    case Model::senseVoice: change(ASRBackend::senseVoice, true); break;
    case Model::qwen3ASR17B: change(ASRBackend::qwen3Asr17BMLX8Bit, true); break;
    case Model::appleSpeech: change(ASRBackend::appleSpeechTranscriber, false); break;
    case Model::virevidSmall: selectVirevidModel(VirevidModel::small); break;
    case Model::virevidTurbo: selectVirevidModel(VirevidModel::largeTurbo); break;
    }
}

void SidebarModelSwitcherViewModel::selectVirevidModel(VirevidModel model) {
    // Tested here too because this method is public and can be called without going through an
    // entry's enabled flag.
    if (isMeetingRunning()) {
        logLine(kTag, u"Model switch blocked: meeting recording in progress (MQ-118)"_s);
        return;
    }
    // On the Virevid backend already, the manager changes the model by itself. From Parakeet,
    // choosing Turbo instead saves largeTurbo and then asks for the Virevid backend with that
    // model.
    if (activeBackend() == ASRBackend::virevid) {
        m_services.models.selectModel(model);
        return;
    }
    // Saved before the backend change is requested, so the selection does not depend on how that
    // detached task ends.
    m_services.models.saveModelSelection(model);
    if (m_services.actions.changeBackend)
        m_services.actions.changeBackend(ASRBackend::virevid, model, false);
}

void SidebarModelSwitcherViewModel::chooseLanguage(int row) {
    const std::vector<SidebarLanguageMenuModel::Row>& rows = m_languages.rows();
    // Parakeet is refused here as well as dimmed in the view, so a call that bypasses the closed
    // menu changes nothing.
    if (activeBackend() == ASRBackend::parakeet || row < 0 || row >= static_cast<int>(rows.size()))
        return;
    const std::optional<TranscriptionLanguage> language =
        transcriptionLanguageFromCode(rows[static_cast<std::size_t>(row)].code);
    // A code that names no language is ignored. The checkmark is not moved here: the state's
    // language signal leads to refresh(), which rebuilds the menu.
    if (language)
        m_services.state.languages().selectLanguage(*language);
}
