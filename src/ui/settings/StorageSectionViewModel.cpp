/*
 * Keeps the storage settings in step with the app state, the stored settings and the library
 * actions, and carries out what the user asks for there. Notifications from m_state and m_actions
 * lead to a refresh that compares a new reading with the cached one, or straight to the matching
 * property's signal. User choices go the other way, into the state and, for the two switches and
 * the size limit, into m_settings too. A folder change and a temporary clean-up may finish after
 * the section is gone, so neither relies on the section still being there.
 */
#include "ui/settings/StorageSectionViewModel.h"

#include "core/LinuxFileOps.h"
#include "core/Log.h"
#include "library/storage/location/LibraryPaths.h"
#include "library/storage/location/LibraryUserTexts.h"
#include "platform/settings/SettingsStore.h"
#include "platform/workspace/Workspace.h"
#include "state/VirevidState.h"
#include "state/VirevidStateSettings.h"
#include "state/library/LibraryState.h"
#include "ui/settings/SettingsPageServices.h"
#include "ui/settings/StorageSettingsActions.h"

#include <QLocale>
#include <QVariantMap>
#include <QCoro/QCoroTask>

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <utility>

using namespace Qt::Literals::StringLiterals;
namespace Settings = VirevidStateSettings;
namespace StorageTexts = StorageSectionTexts;

namespace {

constexpr QStringView kStorageSectionTag = u"StorageSettings";
// 1024 × 1024, for the figure freed by the size limit. The temporary clean-up does not use it: its
// status is formatted in SI units, which count in thousands.
constexpr double kBytesPerMegabyte = 1'048'576.0;

// What tells that LibraryState::notesBeingWritten may have changed.
const std::array<void (VirevidState::*)(), 4> kStorageNoteWritingSignals{
    &VirevidState::isRecordingChanged, &VirevidState::recordingStopFinished, &VirevidState::isTranscribingChanged,
    &VirevidState::currentTranscribingMessageChanged};

// The label is held by reference and turned into text only when the options are built, so an entry
// must name a constant that outlives the table.
struct StorageOfferedPeriod {
    VirevidState::AutoDeletePeriod period;
    const LocalizedText& label;
};
// Every period but "never", in declaration order.
const std::array<StorageOfferedPeriod, 5> kStorageOfferedPeriods{{
    {VirevidState::AutoDeletePeriod::oneWeek, StorageTexts::kOneWeek},
    {VirevidState::AutoDeletePeriod::oneMonth, StorageTexts::kOneMonth},
    {VirevidState::AutoDeletePeriod::threeMonths, StorageTexts::kThreeMonths},
    {VirevidState::AutoDeletePeriod::sixMonths, StorageTexts::kSixMonths},
    {VirevidState::AutoDeletePeriod::oneYear, StorageTexts::kOneYear},
}};

struct StorageSizeLimitChoice {
    qint64 megabytes;
    const LocalizedText& label;
};
// A gigabyte here is 1000 megabytes.
const std::array<StorageSizeLimitChoice, 7> kStorageSizeLimitChoices{{
    {5, StorageTexts::kFiveMB},
    {10, StorageTexts::kTenMB},
    {50, StorageTexts::kFiftyMB},
    {100, StorageTexts::kHundredMB},
    {200, StorageTexts::kTwoHundredMB},
    {500, StorageTexts::kFiveHundredMB},
    {1000, StorageTexts::kOneGB},
}};

// The value is text even for a size, because the same string comes back through the choose
// methods: "50" offered here returns as the draft "50".
QVariantMap storageOption(const QString& text, const QString& value) {
    return QVariantMap{{u"text"_s, text}, {u"value"_s, value}};
}

// An optional sign and decimal digits only, within 64 bits; none otherwise.
std::optional<qint64> parseStorageMegabytes(const QString& text) {
    const qsizetype digitsFrom = text.startsWith(u'+') || text.startsWith(u'-') ? 1 : 0;
    // True for an empty text and for a lone sign, where no digit is left to read.
    if (text.size() == digitsFrom)
        return std::nullopt;
    // toLongLong alone would be more lenient, for instance about surrounding spaces; this loop
    // refuses " 50" and "5 0" before it is reached.
    for (qsizetype at = digitsFrom; at < text.size(); ++at) {
        if (text[at] < u'0' || text[at] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    // Only the range can still fail here: twenty nines give none, while "-5" gives -5 and is left
    // for the caller to refuse.
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Rethrows the exception to get at its message; one not derived from std::exception is logged as
// "unknown error". `error` must not be null, so call this with std::current_exception() inside a
// catch block.
void logStorageFailure(QStringView operation, const std::exception_ptr& error) {
    QString detail = u"unknown error"_s;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        detail = QString::fromUtf8(thrown.what());
    } catch (...) {
    }
    // Both values go into one arg call, so a "%1" inside the exception's message is not taken for
    // a placeholder.
    logLine(kStorageSectionTag, u"%1 failed: %2"_s.arg(operation, detail));
}

// Takes over the library folder just stored: the earlier edition's notes,
// then the note list loaded from it. The picker stays open while a recording
// may start from its hot key, so the takeover waits until no note is being
// written, as the automatic reload does. It may end after the section that
// asked is gone, so it holds on to the actions and the state only, which
// outlive every page.
void takeOverChosenLibraryFolder(StorageSettingsActions& actions, VirevidState& state) {
    // Runs from the picker's answer or a state signal: nothing may escape it.
    const auto takeOver = [&actions] {
        try {
            actions.migrateFromLegacyContainerIfNeeded();
            actions.reloadMessagesFromStorage();
        } catch (...) {
            logStorageFailure(u"taking over the library folder", std::current_exception());
        }
    };
    if (!state.library().notesBeingWritten()) {
        takeOver();
        return;
    }
    logLine(kStorageSectionTag, u"new library folder stored; it is loaded once the recording and the transcription "
                                u"have ended"_s);
    // Shared by the four connections made below, so whichever signal finds the state idle can end
    // all of them.
    auto waiting = std::make_shared<std::vector<QMetaObject::Connection>>();
    const auto whenIdle = [waiting, takeOver, state = QPointer<VirevidState>(&state)] {
        if (!state || state->library().notesBeingWritten() || waiting->empty())
            return;
        for (const QMetaObject::Connection& connection : *waiting)
            QObject::disconnect(connection);
        // Emptied before the takeover: if loading the notes sets off one of these signals again,
        // the empty list turns that call away and the folder is taken over once.
        waiting->clear();
        takeOver();
    };
    // With the actions as context object, the connections end when the actions are destroyed, so
    // takeOver cannot use a dangling reference.
    for (const auto busyChanged : kStorageNoteWritingSignals)
        waiting->push_back(QObject::connect(&state, busyChanged, &actions, whenIdle));
}

} // namespace

StorageSectionViewModel::StorageSectionViewModel(const SettingsPageServices& services, QObject* parent)
    : QObject(parent),
      m_state(services.state),
      m_settings(services.settings),
      m_timers(services.timers),
      m_workspace(services.workspace),
      m_actions(services.storage) {
    const QString storedPeriod = Settings::autoDeletePeriod.read(m_settings);
    // "Never" leaves the member empty, so no offered period shows as chosen. A stored text that
    // matches no offered period shows as one year; the stored value itself is not rewritten here.
    if (storedPeriod != VirevidState::rawValue(VirevidState::AutoDeletePeriod::never)) {
        const auto offered = std::find_if(kStorageOfferedPeriods.begin(), kStorageOfferedPeriods.end(),
                                          [&](const StorageOfferedPeriod& entry) {
                                              return VirevidState::rawValue(entry.period) == storedPeriod;
                                          });
        m_autoDeletePeriod = offered != kStorageOfferedPeriods.end()
                                 ? storedPeriod
                                 : VirevidState::rawValue(VirevidState::AutoDeletePeriod::oneYear);
    }
    // Read once before connecting, since the signals below report only later changes.
    refreshLocation();
    refreshCanChangeFolder();

    // `this` is the context object here and below, so the connections end with the section.
    connect(&m_actions, &StorageSettingsActions::changed, this, [this] {
        refreshLocation();
        refreshCanChangeFolder();
    });
    for (const auto busyChanged : kStorageNoteWritingSignals)
        connect(&m_state, busyChanged, this, &StorageSectionViewModel::refreshCanChangeFolder);
    connect(&m_state, &VirevidState::isAutoDeleteEnabledChanged, this,
            &StorageSectionViewModel::autoDeleteEnabledChanged);
    connect(&m_state, &VirevidState::isDeleteOversizedFilesEnabledChanged, this,
            &StorageSectionViewModel::deleteOversizedFilesEnabledChanged);
    connect(&m_state, &VirevidState::lastClearedStorageChanged, this,
            &StorageSectionViewModel::freedStorageTextChanged);
}

StorageSectionViewModel::~StorageSectionViewModel() = default;

QString StorageSectionViewModel::changeFolderTooltip() const {
    return m_canChangeFolder ? QString() : StorageTexts::kChangeBusy.text();
}

QString StorageSectionViewModel::reconnectTitle() const {
    return kStorageReconnectTitle.text();
}

bool StorageSectionViewModel::autoDeleteEnabled() const {
    return m_state.isAutoDeleteEnabled();
}

QVariantList StorageSectionViewModel::periodOptions() const {
    QVariantList options;
    for (const StorageOfferedPeriod& entry : kStorageOfferedPeriods)
        options.append(storageOption(entry.label.text(), VirevidState::rawValue(entry.period)));
    return options;
}

bool StorageSectionViewModel::deleteOversizedFilesEnabled() const {
    return m_state.isDeleteOversizedFilesEnabled();
}

QVariantList StorageSectionViewModel::sizeLimitOptions() const {
    QVariantList options;
    for (const StorageSizeLimitChoice& choice : kStorageSizeLimitChoices)
        options.append(storageOption(choice.label.text(), QString::number(choice.megabytes)));
    return options;
}

QString StorageSectionViewModel::freedStorageText() const {
    const double freed = m_state.lastClearedStorage();
    // The format always uses a decimal point and one digit: 12,582,912 bytes arrive as 12.0
    // megabytes and read "12.0".
    return freed > 0 ? StorageTexts::kFreedMegabytes.text().arg(QString::asprintf("%.1f", freed)) : QString();
}

void StorageSectionViewModel::appeared() {
    setMaximumFileSizeDraft(QString::number(m_state.maxAudioFileSizeMB()));
}

void StorageSectionViewModel::openLibraryInFinder() {
    const std::optional<QString> folder = m_actions.baseDirectoryURL();
    if (!folder)
        return;
    // The file manager is asked all the same: it says itself what it cannot show.
    createFolderWithParents(*folder, LinuxFileOps::shared());
    m_workspace.openFolder(*folder);
}

void StorageSectionViewModel::changeLibraryFolder() {
    // Reads the state afresh instead of relying on the last notification; if the answer changed,
    // the button and its tooltip follow through the signal.
    refreshCanChangeFolder();
    if (!m_canChangeFolder) {
        logLine(kStorageSectionTag, u"folder change refused: a recording, a meeting or a transcription runs"_s);
        return;
    }
    try {
        // The captures refer to the actions and the state themselves, not to members of this
        // section, so the answer may come after the section is destroyed. A picker that stored
        // nothing changes nothing.
        m_actions.chooseBaseDirectory([&actions = m_actions, &state = m_state](bool accepted) {
            if (accepted)
                takeOverChosenLibraryFolder(actions, state);
        });
    } catch (...) {
        logStorageFailure(u"choosing the library folder", std::current_exception());
    }
}

void StorageSectionViewModel::cleanTemporaryFiles() {
    if (m_isCleaningTemporaryFiles)
        return;
    // Set before the coroutine starts, so a second click returns early while the first clean-up
    // runs. The old status is cleared so that it cannot pass for the new result.
    setCleaning(true);
    setTemporaryCleanupStatus(QString());
    // The returned task is dropped on purpose of nothing more than a start: a QCoro task runs on
    // without its handle.
    runTemporaryCleanup(this);
}

// Static, with the QPointer taken by value: the coroutine frame keeps its own copy, which turns
// null if the section is destroyed during the wait. `self` must be checked again after the
// co_await before it is used.
QCoro::Task<> StorageSectionViewModel::runTemporaryCleanup(QPointer<StorageSectionViewModel> self) {
    qint64 freed = 0;
    bool failed = false;
    try {
        // Inside the try, so an exception thrown before the first suspension is handled like one
        // from the awaited task.
        QCoro::Task<qint64> cleaning = self->m_actions.cleanTemporaryFiles();
        freed = co_await std::move(cleaning);
    } catch (...) {
        failed = true;
        logStorageFailure(u"temporary file clean-up", std::current_exception());
    }
    if (!self)
        co_return;
    // A clean-up that failed is not one that found nothing.
    self->setTemporaryCleanupStatus(failed      ? StorageTexts::kCleanupFailed.text()
                                    : freed < 1 ? StorageTexts::kNothingToClean.text()
                                                : QLocale().formattedDataSize(freed, 1, QLocale::DataSizeSIFormat));
    self->setCleaning(false);
}

void StorageSectionViewModel::setAutoDeleteEnabled(bool enabled) {
    // An unchanged value costs no settings write. There is no signal to send here: the state's own
    // notification is passed on by the connection made in the constructor.
    if (m_state.isAutoDeleteEnabled() == enabled)
        return;
    m_state.setAutoDeleteEnabled(enabled);
    Settings::autoDeleteEnabled.write(m_settings, enabled);
}

void StorageSectionViewModel::chooseAutoDeletePeriod(const QString& raw) {
    for (const StorageOfferedPeriod& entry : kStorageOfferedPeriods) {
        if (VirevidState::rawValue(entry.period) != raw)
            continue;
        m_state.setAutoDeletePeriod(entry.period);
        // The state is told even when the text is the same. If an unknown stored text is shown as
        // one year, choosing one year still reaches the state, though the property does not
        // change.
        if (m_autoDeletePeriod != raw) {
            m_autoDeletePeriod = raw;
            Q_EMIT autoDeletePeriodChanged();
        }
        return;
    }
}

void StorageSectionViewModel::setDeleteOversizedFilesEnabled(bool enabled) {
    if (m_state.isDeleteOversizedFilesEnabled() == enabled)
        return;
    m_state.setDeleteOversizedFilesEnabled(enabled);
    Settings::deleteOversizedFilesEnabled.write(m_settings, enabled);
}

void StorageSectionViewModel::chooseMaximumFileSize(const QString& megabytes) {
    setMaximumFileSizeDraft(megabytes);
}

void StorageSectionViewModel::applyMaximumFileSize() {
    const std::optional<qint64> limit = parseStorageMegabytes(m_maximumFileSizeDraft);
    // "abc", "0" and "-5" all end here: the draft goes back to the limit in force, and neither the
    // state nor the settings are touched.
    if (!limit || *limit <= 0) {
        setMaximumFileSizeDraft(QString::number(m_state.maxAudioFileSizeMB()));
        return;
    }
    m_state.setMaxAudioFileSizeMB(*limit);
    Settings::maxAudioFileSizeMB.write(m_settings, *limit);
    if (Settings::deleteOversizedFilesEnabled.read(m_settings)) {
        qint64 freed = 0;
        try {
            freed = m_actions.deleteOversizedAudioFiles(*limit);
        } catch (...) {
            // The limit is stored; the mark would claim the clean-up ran.
            logStorageFailure(u"oversized audio clean-up", std::current_exception());
            return;
        }
        // Replaces the earlier figure instead of adding to it; 0 bytes freed makes the text empty.
        m_state.setLastClearedStorage(static_cast<double>(freed) / kBytesPerMegabyte);
    }
    setApplySuccess(true);
    // Fired timers sit at the front. With one fired and one pending, the count is 1, so only the
    // first is erased; the count must then return to 0, or the next Apply would erase a pending
    // timer.
    m_applySuccessTimers.erase(m_applySuccessTimers.begin(),
                               m_applySuccessTimers.begin() + static_cast<std::ptrdiff_t>(m_firedApplySuccessTimers));
    m_firedApplySuccessTimers = 0;
    // A second Apply does not extend the mark: after Applies at 0 s and 2 s the first timer hides
    // it at 3 s, and the one at 5 s finds it hidden already.
    m_applySuccessTimers.push_back(m_timers.singleShot(kApplySuccessDuration, this, [this] {
        ++m_firedApplySuccessTimers;
        setApplySuccess(false);
    }));
}

// Gathers the whole reading before comparing, so the five properties change together under one
// signal. Without a usable folder the stored path is shown, along with the notice.
void StorageSectionViewModel::refreshLocation() {
    const std::optional<QString> folder = m_actions.baseDirectoryURL();
    Location next;
    next.pathText = libraryPathDisplayText(folder ? *folder : m_actions.storedBaseDirectoryPath(), m_actions.homePath());
    next.showsLocationNotice = !folder || m_actions.requiresIndexReloadAfterUnavailableLoad();
    next.isAccessDenied = m_actions.libraryBlockedByDocumentsPermission();
    next.showsLegacyNotesNotice = m_actions.legacyNotesUnreadable();
    next.showsContainerWarning = m_actions.isInsideAppContainer();
    if (next == m_location)
        return;
    m_location = std::move(next);
    Q_EMIT locationChanged();
}

void StorageSectionViewModel::refreshCanChangeFolder() {
    // Both conditions count: when a recording ends while a meeting is active, the answer stays
    // false and no signal is sent.
    const bool canChange = !m_state.library().notesBeingWritten() && !m_actions.isMeetingActive();
    if (canChange == m_canChangeFolder)
        return;
    m_canChangeFolder = canChange;
    Q_EMIT canChangeFolderChanged();
}

// This setter and those below return on an equal value and emit only after storing, so a handler
// that reads the property gets the new value.
void StorageSectionViewModel::setCleaning(bool cleaning) {
    if (m_isCleaningTemporaryFiles == cleaning)
        return;
    m_isCleaningTemporaryFiles = cleaning;
    Q_EMIT isCleaningTemporaryFilesChanged();
}

void StorageSectionViewModel::setTemporaryCleanupStatus(const QString& status) {
    if (m_temporaryCleanupStatus == status)
        return;
    m_temporaryCleanupStatus = status;
    Q_EMIT temporaryCleanupStatusChanged();
}

void StorageSectionViewModel::setMaximumFileSizeDraft(const QString& draft) {
    if (m_maximumFileSizeDraft == draft)
        return;
    m_maximumFileSizeDraft = draft;
    Q_EMIT maximumFileSizeDraftChanged();
}

void StorageSectionViewModel::setApplySuccess(bool shown) {
    if (m_applySuccess == shown)
        return;
    m_applySuccess = shown;
    Q_EMIT applySuccessChanged();
}
