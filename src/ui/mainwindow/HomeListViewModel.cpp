/*
 * Turns the application state into what the home list shows: one content value, a note count, the
 * texts for the empty states and a request to scroll. Signals from the state and changes of the
 * search state lead to refresh(), which picks the content and passes a changed count on to
 * countChanged(). That method compares the count with the remembered one to tell a new note from a
 * mere change of view. The dictation hints take a separate path: they are recomputed when the
 * voice typing readiness changes, and announced only if a text or flag differs. The note rows and
 * their search filter are owned here, and search runs are handed down to the filter.
 */
#include "ui/mainwindow/HomeListViewModel.h"

#include "state/MessageFilterOption.h"
#include "state/ProgressTicker.h"
#include "state/VirevidState.h"
#include "library/record/Message.h"
#include "ui/mainwindow/HomeMessageListModel.h"
#include "ui/mainwindow/MainWindowTexts.h"
#include "voicetyping/HoldToRecordSettings.h"
#include "voicetyping/VoiceTypingReadiness.h"


#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace MainWindowTexts;

namespace {

// Holds references to the text constants rather than strings, so text() is called afresh each time
// a getter runs.
struct FilterEmptyTexts {
    const LocalizedText& title;
    // None where the hold-to-dictate key is named.
    const LocalizedText* subtitle;
    QString symbol;
};

FilterEmptyTexts filterEmptyTexts(MessageFilterOption filter) {
    switch (filter) {
    case MessageFilterOption::all: return {kFilterEmptyAllTitle, &kFilterEmptyAllSubtitle, u"tray.full.fill"_s};
    case MessageFilterOption::fnQuick: return {kFilterEmptyFnTitle, nullptr, u"bolt.fill"_s};
    case MessageFilterOption::recorded:
        return {kFilterEmptyRecordedTitle, &kFilterEmptyRecordedSubtitle, u"mic.fill"_s};
    case MessageFilterOption::imported:
        return {kFilterEmptyImportedTitle, &kFilterEmptyImportedSubtitle, u"square.and.arrow.down.fill"_s};
    case MessageFilterOption::meeting:
        return {kFilterEmptyMeetingTitle, &kFilterEmptyMeetingSubtitle, u"video.fill"_s};
    }
    // Reached only by a value outside the enumerators; the switch has no default, and such a value
    // gets the texts of the "all" filter.
    return {kFilterEmptyAllTitle, &kFilterEmptyAllSubtitle, u"tray.full.fill"_s};
}

} // namespace

// The rows are built before the filter that refers to them, in the order the header declares them.
// They also connect to the state before the connections below, and Qt calls slots in connection
// order, so the rows are already in step when refresh() announces a count.
HomeListViewModel::HomeListViewModel(VirevidState& state, const SettingsStore& settings, TimerSource& timers,
                                     const VoiceTypingReadiness& voiceTyping,
                                     MeetingManualStartModel* meetingManualStart, QObject* parent)
    : QObject(parent), m_state(state), m_settings(settings), m_voiceTyping(voiceTyping),
      m_timers(timers),
      m_meetingManualStart(meetingManualStart),
      m_rows(std::make_unique<HomeMessageListModel>(state)),
      m_filtered(std::make_unique<HomeSearchFilterModel>(*m_rows)) {
    refreshVoiceTypingHint();
    // The old values are copied first because refreshVoiceTypingHint() overwrites them without a
    // signal. The quick dictation text is compared apart from the others: it is shown through
    // filterEmptySubtitle, whose notify signal is filterChanged.
    connect(&voiceTyping, &VoiceTypingReadiness::changed, this, [this] {
        const QString label = m_fnKeyLabel;
        const bool enabled = m_fnKeyHintEnabled;
        const QString subtitle = m_readySubtitle;
        const QString quickDictation = m_quickDictationSubtitle;
        refreshVoiceTypingHint();
        if (label != m_fnKeyLabel || enabled != m_fnKeyHintEnabled || subtitle != m_readySubtitle)
            Q_EMIT voiceTypingHintChanged();
        if (quickDictation != m_quickDictationSubtitle)
            Q_EMIT filterChanged();
    });

    connect(m_filtered.get(), &HomeSearchFilterModel::everyRowGone, this, &HomeListViewModel::everyRowGone);
    connect(&state, &VirevidState::isModelLoadedChanged, this, &HomeListViewModel::refresh);
    connect(&state, &VirevidState::messageIndexCachesRefreshed, this, &HomeListViewModel::refresh);
    connect(&state, &VirevidState::selectedFilterChanged, this, [this] {
        // Before the new count is seen: a filter switch never counts as new
        // notes.
        setPreviousMessageCount(static_cast<int>(m_state.filteredMessages().size()));
        // Sent even when the content value stays the same: between two empty filters only the
        // title, subtitle and symbol change.
        Q_EMIT filterChanged();
        refresh();
    });
    ProgressTicker& progress = *state.progressTicker;
    connect(&progress, &ProgressTicker::transcriptionProgressChanged, this, &HomeListViewModel::progressChanged);
    connect(&progress, &ProgressTicker::estimatedRemainingTimeChanged, this, &HomeListViewModel::progressChanged);
    // Seeded before the first refresh(), so that the notes already there do not pass through
    // countChanged() as a change.
    m_noteCount = static_cast<int>(state.filteredMessages().size());
    refresh();
}

// Defined here, where the row and filter types are complete; the header only forward-declares
// them, and unique_ptr needs the full type to delete.
HomeListViewModel::~HomeListViewModel() = default;

HomeSearchFilterModel* HomeListViewModel::notes() const {
    return m_filtered.get();
}

QString HomeListViewModel::filterEmptyTitle() const {
    return filterEmptyTexts(m_state.selectedFilter()).title.text();
}

QString HomeListViewModel::filterEmptySubtitle() const {
    const LocalizedText* subtitle = filterEmptyTexts(m_state.selectedFilter()).subtitle;
    // A null subtitle stands for the fnQuick filter, whose text names the current key and so is
    // kept ready by refreshVoiceTypingHint().
    return subtitle ? subtitle->text() : m_quickDictationSubtitle;
}

QString HomeListViewModel::filterEmptySymbol() const {
    return filterEmptyTexts(m_state.selectedFilter()).symbol;
}

bool HomeListViewModel::isMeetingFilter() const {
    return m_state.selectedFilter() == MessageFilterOption::meeting;
}

QString HomeListViewModel::readyTitle() {
    return kReadyTitle.text();
}

QString HomeListViewModel::progressSeparatorText() {
    return kProgressSeparator.text();
}

QString HomeListViewModel::orText() {
    return kOr.text();
}

QString HomeListViewModel::searchNoResultsTitle() {
    return kSearchNoResultsTitle.text();
}

QString HomeListViewModel::searchNoResultsSubtitle() const {
    return kSearchNoResultsSubtitle.text().arg(m_searchText);
}

QString HomeListViewModel::progressPercentText(double fraction) {
    // NaN would pass through std::clamp unchanged, and converting it to an integer is undefined;
    // an infinity would read as 100 or -100. A finite 0.426 gives 42.6 and shows 43, while 1.7 is
    // clamped and shows 100.
    if (!std::isfinite(fraction))
        return {};
    // Halves away from zero, as std::round does; clamped before the integer
    // conversion so no fraction can overflow it.
    const double percent = std::round(std::clamp(fraction, -1.0, 1.0) * 100.0);
    return kProgressPercent.text().arg(static_cast<qlonglong>(percent));
}

QString HomeListViewModel::progressText() const {
    return progressPercentText(m_state.progressTicker->transcriptionProgress());
}

QString HomeListViewModel::remainingText() const {
    return m_state.progressTicker->estimatedRemainingTime();
}

void HomeListViewModel::setSearchState(bool isSearching, const QString& text, bool resultsEmpty) {
    const bool textChanged = text != m_searchText;
    if (isSearching == m_isSearching && !textChanged && resultsEmpty == m_searchResultsEmpty)
        return;
    m_isSearching = isSearching;
    m_searchText = text;
    m_searchResultsEmpty = resultsEmpty;
    // Leaving the search lifts the filter at once. Entering it leaves the rows as they are until
    // setSearchRun() brings a run.
    if (!isSearching)
        m_filtered->setSearch(nullptr);
    if (textChanged)
        Q_EMIT searchChanged();
    refresh();
}

void HomeListViewModel::setSearchRun(const HomeSearchRun& run) {
    // A run that arrives while no search is on is dropped, so setSearchState() has to switch the
    // search on first.
    m_filtered->setSearch(m_isSearching ? &run : nullptr);
}

void HomeListViewModel::setPreviousMessageCount(int count) {
    if (count == m_previousMessageCount)
        return;
    m_previousMessageCount = count;
    Q_EMIT previousMessageCountChanged();
}

void HomeListViewModel::listAppeared() {
    setPreviousMessageCount(static_cast<int>(m_state.filteredMessages().size()));
}

int HomeListViewModel::rowOfNote(const QString& noteId) const {
    // Gives -1 for a note that is not listed or that the search hides.
    return m_filtered->rowOfNote(QUuid::fromString(noteId));
}

void HomeListViewModel::refreshVoiceTypingHint() {
    // Without a key monitor the key cap shows the stored key. The cap is
    // enabled, and the hints promise the key, only while holding it starts a
    // dictation: the session lets the keyboard be watched, a monitor watches
    // a key this system can see, and the setting is on. Otherwise the hints
    // say why not, in that order, since switching the setting on helps only
    // where the rest holds.
    const std::optional<ModifierTriggerKey> monitored = m_voiceTyping.triggerKey();
    const ModifierTriggerKey key = monitored.value_or(loadStoredModifierTriggerKey(m_settings));
    const QString keyName = modifierTriggerKeyName(key);
    m_fnKeyLabel = keyName;
    // Off unless the last branch is reached, where all three conditions hold.
    m_fnKeyHintEnabled = false;
    if (!m_voiceTyping.hasAccessibilityPermission()) {
        m_readySubtitle = kReadySubtitleNoKeyboard.text().arg(keyName);
        m_quickDictationSubtitle = kFilterEmptyFnSubtitleNoKeyboard.text().arg(keyName);
    } else if (!monitored) {
        m_readySubtitle = kReadySubtitleKeyUnavailable.text().arg(keyName);
        m_quickDictationSubtitle = kFilterEmptyFnSubtitleKeyUnavailable.text().arg(keyName);
    } else if (!HoldToRecordSettings::fnKeyDictationEnabled.read(m_settings)) {
        m_readySubtitle = kReadySubtitleKeyOff.text().arg(keyName);
        m_quickDictationSubtitle = kFilterEmptyFnSubtitleKeyOff.text().arg(keyName);
    } else {
        m_fnKeyHintEnabled = true;
        m_readySubtitle = kReadySubtitleHoldKey.text().arg(keyName);
        m_quickDictationSubtitle = kFilterEmptyFnSubtitleHoldKey.text().arg(keyName);
    }
}

void HomeListViewModel::refresh() {
    const QList<std::shared_ptr<Message>>& filtered = m_state.filteredMessages();
    // The order of the tests decides. With no notes at all, the meeting filter skips ReadyEmpty
    // and falls to FilterEmpty, which offers the manual start. SearchEmpty needs a typed text, so
    // an open but blank search still shows the notes.
    int content = Notes;
    if (!m_state.isModelLoaded())
        content = ModelLoading;
    else if (m_state.cachedMessageCounts.value(MessageFilterOption::all, 0) == 0 &&
             m_state.selectedFilter() != MessageFilterOption::meeting)
        content = ReadyEmpty;
    else if (filtered.isEmpty())
        content = FilterEmpty;
    else if (m_isSearching && !m_searchText.isEmpty() && m_searchResultsEmpty)
        content = SearchEmpty;
    if (content != m_content) {
        m_content = content;
        Q_EMIT contentChanged();
    }
    const int count = static_cast<int>(filtered.size());
    if (count != m_noteCount) {
        m_noteCount = count;
        Q_EMIT noteCountChanged();
        countChanged(count);
    }
}

void HomeListViewModel::countChanged(int count) {
    const int previous = m_previousMessageCount;
    const QList<std::shared_ptr<Message>>& filtered = m_state.filteredMessages();
    // Going from 4 notes to 5 scrolls to the first one. Going from 0 to 3 does not, so the first
    // load of the library stays still, and neither does a drop from 5 to 4.
    if (previous > 0 && previous < count && !m_isSearching && !filtered.isEmpty()) {
        // The note is chosen now; the delayed scroll goes to it even if the
        // list changes meanwhile.
        const QString noteId = filtered.first()->id().toString(QUuid::WithoutBraces);
        m_scrollTimer = m_timers.singleShot(std::chrono::milliseconds(kScrollDelayMs), this,
                                            [this, noteId] { Q_EMIT scrollToNoteRequested(noteId); });
    }
    // Remembered even when no scroll was asked for, so notes that arrive during a search do not
    // cause one after it ends.
    setPreviousMessageCount(count);
}
