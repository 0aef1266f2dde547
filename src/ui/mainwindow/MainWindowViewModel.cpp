/*
 * Keeps what the main window shows (the selected page, the open note, the onboarding and the
 * search) and owns the models of its parts. Page changes, filter changes and library changes
 * adjust the selected note and the presented flag, and notifyDetailChanged then makes or drops the
 * note's page model to match. A search runs over copies of the filtered notes, on a queue if one
 * is given, and applySearch hands its result to the list. A generation number, raised for a new
 * run and when the search is emptied or closed, keeps outdated runs from being applied.
 */
#include "ui/mainwindow/MainWindowViewModel.h"

#include "state/BackgroundQueue.h"
#include "state/MessageFilterOption.h"
#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"
#include "platform/os/OsFeatures.h"
#include "state/VirevidStateSettings.h"
#include "core/Log.h"
#include "library/record/Message.h"
#include "platform/accessibility/Announcer.h"
#include "platform/settings/SettingKey.h"
#include "text/SearchTextQuery.h"
#include "ui/design/AccessibilityLabels.h"
#include "ui/design/SearchCountAnnouncer.h"
#include "ui/design/VoiceOverAnnouncements.h"
#include "ui/mainwindow/HomeHeaderViewModel.h"
#include "ui/mainwindow/HomeListViewModel.h"
#include "ui/mainwindow/HomeMessageListModel.h"
#include "ui/mainwindow/HomeSearch.h"
#include "ui/mainwindow/MainWindowTexts.h"
#include "ui/detail/DetailSpeakers.h"
#include "ui/detail/DetailedTranscriptionViewModel.h"
#include "ui/notecard/NoteCardFactory.h"
#include "ui/mainwindow/Onboarding.h"
#include "ui/onboarding/OnboardingViewModel.h"
#include "ui/sidebar/SidebarViewModel.h"
#include "ui/meetingentry/MeetingEntryModel.h"
#include "ui/meetingentry/MeetingManualStartModel.h"
#include "state/recording/RecordingState.h"

#include <QFutureWatcher>
#include <QPromise>

#include <utility>

using namespace Qt::Literals::StringLiterals;
using namespace MainWindowTexts;

namespace {

const SettingKey<bool> kHasCompletedFnOnboarding{u"hasCompletedFnOnboarding"_s, false};
const SettingKey<bool> kHasCompletedStorageOnboarding{u"hasCompletedStorageOnboarding"_s, false};
const SettingKey<bool> kHasCompletedMeetingOnboarding{u"hasCompletedMeetingOnboarding"_s, false};

// One open step among the three is enough for false, and shouldShowOnboarding then asks for the
// onboarding unless the overall flag is set.
bool completedAllEarlierSteps(const SettingsStore& settings) {
    return kHasCompletedFnOnboarding.read(settings) && kHasCompletedStorageOnboarding.read(settings) &&
           kHasCompletedMeetingOnboarding.read(settings);
}

} // namespace

// Builds the child models first and connects to the state afterwards, because the handlers use
// m_list, m_sidebar and m_searchCountAnnouncer. The callbacks handed to the children are meant for
// later use: the header's one calls setSelectedPage, which needs the sidebar that is built after
// it.
MainWindowViewModel::MainWindowViewModel(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {
    VirevidState& state = m_services.state;
    HomeHeaderViewModel::Services header{state,
                                         m_services.settings,
                                         m_services.dialogs,
                                         m_services.announcer,
                                         m_services.voiceTyping,
                                         m_services.storage,
                                         m_services.models,
                                         [this] { setSelectedPage(Settings); }};
    m_header = std::make_unique<HomeHeaderViewModel>(std::move(header));
    MeetingManualStartModel* manualStart = m_services.meetingEntries.manualStart;
    m_list = std::make_unique<HomeListViewModel>(state, m_services.settings, m_services.timers,
                                                 m_services.voiceTyping, manualStart);
    // Marks the copies of a running search as outdated. performSearch clears the mark just before
    // it copies the notes, and the handler of the finished run reads it to decide on another run.
    connect(&m_list->noteRows(), &HomeMessageListModel::noteChanged, this,
            [this] { m_searchedNoteChangedSinceCopy = true; });
    m_sidebar = std::make_unique<SidebarViewModel>(SidebarViewModel::Services{
        state, m_services.dialogs,
        {[this] { return navigationItem(static_cast<Page>(m_selectedPage)); },
         [this](NavigationItem item) { setSelectedPage(page(item)); }},
        m_services.sidebarAbout, manualStart});
    // Needs m_list, since the cards work with its note rows. The pasteboard is passed as a plain
    // pointer and stays owned by the state.
    m_cards = std::make_unique<NoteCardFactory>(NoteCardFactory::Services{
        state, m_services.timers, m_services.dialogs, m_services.settings, m_list->noteRows(),
        m_services.audioMetadata,
        [this](const QString& noteId, bool identifySpeakers) { showDetail(noteId, identifySpeakers); },
        state.completedTranscriptionPasteboard.get(), &m_services.announcer, m_services.identifiesSpeakers});
    Announcer& announcer = m_services.announcer;
    // The lambdas capture a local reference by reference, which binds them to the Announcer itself
    // and not to the local name. They stay valid after the constructor returns, as long as the
    // Announcer lives.
    m_searchCountAnnouncer = std::make_unique<SearchCountAnnouncer>(
        m_services.timers, [&announcer] { return announcer.isScreenReaderRunning(); },
        [&announcer](const QString& text) { announceForVoiceOver(announcer, text, AnnouncementPriority::medium); });

    const bool due = shouldShowOnboarding(m_services.arguments, m_services.settings);
    m_showOnboarding = due && m_services.onboarding.isAvailable();
    if (m_showOnboarding) {
        // Review mode depends on the argument alone. Started with it, the flow is a review even if
        // steps are still open, since shouldShowOnboarding accepts the argument before it reads
        // any setting.
        const bool isReviewMode = m_services.arguments.contains(kShowOnboardingArgument.toString());
        m_onboardingFlow = m_services.onboarding.makeFlow(isReviewMode, [this] { finishOnboarding(); });
    }
    if (due && !m_showOnboarding)
        logLine(u"MainWindow"_s, u"onboarding is not available in this build; the main window shows without it"_s);

    // Remembered before the connection below, so that the first refresh is measured against the
    // state as it was at construction.
    m_activeMessageIDsRevision = state.activeMessageIDsRevision;
    connect(&state, &VirevidState::pendingNavigationChanged, this, &MainWindowViewModel::applyPendingNavigation);
    connect(&state, &VirevidState::selectedFilterChanged, this, [this] {
        handleFilterChange();
        Q_EMIT searchPlaceholderChanged();
    });
    connect(&state, &VirevidState::messageIndexCachesRefreshed, this, [this] {
        // The caches can be refreshed without a change in the set of active notes. With 7
        // remembered, a refresh at 7 ends here, and one at 8 is stored and handled once.
        if (m_services.state.activeMessageIDsRevision == m_activeMessageIDsRevision)
            return;
        m_activeMessageIDsRevision = m_services.state.activeMessageIDsRevision;
        handleLibraryChange();
    });
    // Three state signals lead here, but a signal goes out just when the combined answer flips. If
    // streaming starts while the percentage already shows for the same note, the answer stays true
    // and nothing is emitted.
    const auto progressShown = [this] {
        const bool shown = showsHomeTranscriptionProgress();
        if (shown == m_showsTranscriptionProgress)
            return;
        m_showsTranscriptionProgress = shown;
        Q_EMIT transcriptionProgressShownChanged();
    };
    for (auto signal : {&VirevidState::showPercentageChanged, &VirevidState::isStreamingTranscriptionChanged,
                        &VirevidState::currentTranscribingMessageChanged})
        connect(&state, signal, this, progressShown);
    // Stored without a signal: nobody can be connected to this object yet.
    m_showsTranscriptionProgress = showsHomeTranscriptionProgress();
}

MainWindowViewModel::~MainWindowViewModel() = default;

NavigationItem MainWindowViewModel::navigationItem(Page page) {
    switch (page) {
    case Home: return NavigationItem::home;
    case Vocabulary: return NavigationItem::vocabulary;
    case Shortcuts: return NavigationItem::shortcuts;
    case Ai: return NavigationItem::ai;
    case Settings: return NavigationItem::settings;
    }
    return NavigationItem::home;
}

// The inverse of navigationItem. A new page needs a case in both, or it falls through to Home in
// one direction and the sidebar no longer matches the page.
MainWindowViewModel::Page MainWindowViewModel::page(NavigationItem item) {
    switch (item) {
    case NavigationItem::home: return Home;
    case NavigationItem::vocabulary: return Vocabulary;
    case NavigationItem::shortcuts: return Shortcuts;
    case NavigationItem::ai: return Ai;
    case NavigationItem::settings: return Settings;
    }
    return Home;
}

// The order decides: the argument wins over everything stored, then the overall flag ends the
// matter, and last come the single steps. With no argument, the overall flag unset and two of
// three steps done, the result is true.
bool MainWindowViewModel::shouldShowOnboarding(const QStringList& arguments, const SettingsStore& settings) {
    if (arguments.contains(kShowOnboardingArgument.toString()))
        return true;
    if (VirevidStateSettings::hasCompletedOnboarding.read(settings))
        return false;
    return !completedAllEarlierSteps(settings);
}

void MainWindowViewModel::windowAppeared() {
    if (!m_hasAppeared) {
        // The first page shows without its entrance; every later one fades in.
        m_appearedTimer = m_services.timers.singleShot(std::chrono::milliseconds(0), this, [this] {
            // A second appearance before the timer fires can start another timer, as the flag is
            // still false then. The check keeps the signal to one.
            if (m_hasAppeared)
                return;
            m_hasAppeared = true;
            Q_EMIT hasAppearedChanged();
        });
    }
    // Only the first attach subscribes; later appearances change nothing.
    if (MeetingEntryModel* entry = m_services.meetingEntries.entry)
        entry->attach();
    if (MeetingManualStartModel* manualStart = m_services.meetingEntries.manualStart)
        manualStart->attach();
    // A navigation requested before the window was there sent its signal too early for the
    // constructor's connection, so it is picked up here.
    applyPendingNavigation();
    // Someone who finished the three steps one by one gets the overall flag now, and later starts
    // are settled by that flag.
    if (!VirevidStateSettings::hasCompletedOnboarding.read(m_services.settings) && completedAllEarlierSteps(m_services.settings))
        VirevidStateSettings::hasCompletedOnboarding.write(m_services.settings, true);
}

// Runs as the callback given to makeFlow. The flow object is kept, since it may be the caller, and
// a repeated call does nothing.
void MainWindowViewModel::finishOnboarding() {
    if (!m_showOnboarding)
        return;
    m_showOnboarding = false;
    Q_EMIT showOnboardingChanged();
}

void MainWindowViewModel::setSelectedPage(int page) {
    // Numbers outside the range end at its borders: -1 becomes Home and a number past Settings
    // becomes Settings. This relies on Home being the first page and Settings the last.
    const int clamped = std::clamp(page, static_cast<int>(Home), static_cast<int>(Settings));
    if (clamped == m_selectedPage)
        return;
    const bool showedDetail = showsDetail();
    // Saved before m_selectedPage is overwritten. The early return above has ruled out Settings as
    // the current page, so goBack gets a different page to return to.
    if (clamped == Settings)
        m_pageBeforeSettings = m_selectedPage;
    m_selectedPage = clamped;
    // The sidebar reads the page back through its callback, so it is told after m_selectedPage has
    // changed.
    m_sidebar->selectedItemChanged();
    Q_EMIT selectedPageChanged();
    handleNavigationChange(clamped);
    if (showedDetail != showsDetail())
        notifyDetailChanged();
}

void MainWindowViewModel::setDetailPresented(bool presented) {
    if (presented == m_isDetailPresented)
        return;
    m_isDetailPresented = presented;
    // Back drops the selection too: kept, it brought the closed page back
    // at the next return to Home, which the user had just left it for.
    if (!presented)
        m_selectedMessage.reset();
    notifyDetailChanged();
}

// Handles one step back, the innermost first: an open note's page, then Settings. False means that
// nothing was done and the caller may treat the key or gesture as its own. During onboarding the
// pages underneath must not move.
bool MainWindowViewModel::goBack() {
    if (m_showOnboarding)
        return false;
    if (showsDetail() && m_detailPage) {
        m_detailPage->back();
        return true;
    }
    if (m_selectedPage == Settings) {
        setSelectedPage(m_pageBeforeSettings);
        return true;
    }
    return false;
}

// Leaving Home hides the note's page but keeps m_selectedMessage, which is how the return finds it
// again. Playback stops, as its controls go out of sight. The caller compares showsDetail before
// and after and sends the notification.
void MainWindowViewModel::handleNavigationChange(int page) {
    if (page != Home) {
        m_isDetailPresented = false;
        m_isNavigatingToHome = false;
        m_services.state.recording().stopPlayback();
        return;
    }
    if (m_selectedMessage) {
        // Back on the home page, the note whose page was open shows again.
        m_isNavigatingToHome = true;
        // The flag set just before tells handleFilterChange that a filter change belongs to this
        // return and must not close the page again.
        m_isDetailPresented = true;
    }
}

void MainWindowViewModel::applyPendingNavigation() {
    const std::optional<NavigationItem> pending = m_services.state.pendingNavigation();
    if (!pending)
        return;
    setSelectedPage(page(*pending));
    // Cleared after use, or the next windowAppeared would jump to the same page again. If clearing
    // triggers this slot once more, it finds nothing pending.
    m_services.state.setPendingNavigation(std::nullopt);
}

// Choosing another filter on Home closes the open note and stops playback, because the list beside
// it now shows other notes. A change that comes with the return to Home is spared both.
void MainWindowViewModel::handleFilterChange() {
    const bool wasNavigatingToHome = m_isNavigatingToHome;
    if (m_selectedPage == Home && m_isDetailPresented && !m_isNavigatingToHome) {
        m_isDetailPresented = false;
        m_selectedMessage.reset();
        notifyDetailChanged();
    }
    if (m_selectedPage == Home && !m_isNavigatingToHome)
        m_services.state.recording().stopPlayback();
    // The list has taken the new filter's count as its remembered one already.
    if (wasNavigatingToHome) {
        // A delay of zero runs the reset from the event loop, so further filter changes in the
        // same turn still count as part of the return.
        m_navigatingToHomeTimer = m_services.timers.singleShot(std::chrono::milliseconds(0), this,
                                                               [this] { m_isNavigatingToHome = false; });
    }
    // The results follow the notes the new filter shows, so the chip, the
    // announcement and the search's empty state speak of the same list.
    if (m_isSearching && !m_searchText.isEmpty())
        searchAgainOverNewNotes();
}

void MainWindowViewModel::handleLibraryChange() {
    if (m_selectedMessage) {
        // A note that left the active ones, for example by deletion, must not stay open. The
        // selection goes even while another page is shown, or the return to Home would bring the
        // note back.
        if (!m_services.state.hasActiveMessage(m_selectedMessage->id())) {
            m_selectedMessage.reset();
                m_isDetailPresented = false;
            notifyDetailChanged();
        }
    }
    if (m_isSearching && !m_searchText.isEmpty())
        searchAgainOverNewNotes();
}

// Expects m_selectedMessage to be set, which notifyDetailChanged checks first. The close callback
// leads back to setDetailPresented, so the page made here can cause its own removal.
std::unique_ptr<DetailedTranscriptionViewModel> MainWindowViewModel::makeDetailPage() {
    DetailedTranscriptionViewModel::Services services{
        m_services.state,
        m_services.settings,
        m_services.timers,
        m_services.dialogs,
        m_services.detailExports ? *m_services.detailExports : m_noDetailExports,
        m_services.state.completedTranscriptionPasteboard.get(),
        &m_services.announcer,
        m_services.showToast,
        [this] { setDetailPresented(false); },
        m_services.state.services().osFeatures.translationAvailable(),
        m_services.audioMetadata,
        m_services.detailMeeting,
        m_services.waveformLoader,
        m_services.videoPage,
        m_services.aiChat};
    // The request to identify speakers at once is the showing's that asked:
    // a page shown again (back from another sidebar page) does not start
    // them again.
    const bool startsSpeakerIdentification = std::exchange(m_detailStartsSpeakerIdentification, false);
    DetailedTranscriptionViewModel::Parts parts;
    // The factory is optional; without it the page gets its parts with speakers left at the
    // default.
    if (m_services.detailSpeakers)
        parts.speakers = m_services.detailSpeakers(m_selectedMessage);
    return std::make_unique<DetailedTranscriptionViewModel>(std::move(services), m_selectedMessage,
                                                            startsSpeakerIdentification, std::move(parts));
}

// Brings the page model in line with the selection. An existing one is dropped if no page is
// wanted, if a renewal was asked for, or if it belongs to another note; otherwise it stays and
// just detailChanged is sent. The old page hears disappeared before the new one is built, and the
// new one hears appeared after both signals, when directly connected views have already taken it.
void MainWindowViewModel::notifyDetailChanged() {
    const bool wanted = showsDetail() && m_selectedMessage;
    std::unique_ptr<DetailedTranscriptionViewModel> leaving;
    if (m_detailPage && (!wanted || m_renewsDetailPage || m_detailPage->message() != m_selectedMessage)) {
        // Moved out first, so that slots of the signals below do not find the old page in
        // m_detailPage. It may also be the caller, through its close callback, which is why it is
        // deleted later and not on the spot.
        leaving = std::move(m_detailPage);
        leaving->disappeared();
    }
    m_renewsDetailPage = false;
    const bool made = wanted && !m_detailPage;
    if (made) {
        m_detailPage = makeDetailPage();
        Q_EMIT detailPageChanged();
    }
    Q_EMIT detailChanged();
    if (made)
        m_detailPage->appeared();
    // A view that no longer shows is destroyed later in this turn, and its
    // model goes after it. (Another note's page while one shows keeps its
    // view, which takes the new model.)
    if (leaving)
        leaving.release()->deleteLater();
}

// An id that matches no note, as after a deletion, leaves everything as it was. Otherwise the
// selection shares ownership of the note, so the object outlives its removal from the state's
// list.
void MainWindowViewModel::showDetail(const QString& noteId, bool startsSpeakerIdentification) {
    const QUuid id = QUuid::fromString(noteId);
    const QList<std::shared_ptr<Message>>& notes = m_services.state.messages();
    const auto found = std::find_if(notes.cbegin(), notes.cend(),
                                    [&id](const std::shared_ptr<Message>& note) { return note->id() == id; });
    if (found == notes.cend())
        return;
    m_selectedMessage = *found;
    // Asks for a new page even if this note is already open, because the request to identify
    // speakers takes effect when a page is made.
    m_renewsDetailPage = true;
    m_detailStartsSpeakerIdentification = startsSpeakerIdentification;
    m_isDetailPresented = true;
    notifyDetailChanged();
}

void MainWindowViewModel::setSearching(bool searching) {
    if (searching == m_isSearching)
        return;
    if (searching)
        openSearch();
    else
        closeSearch();
}

void MainWindowViewModel::openSearch() {
    if (m_isSearching)
        return;
    m_isSearching = true;
    Q_EMIT searchChanged();
    pushSearchStateToList();
}

void MainWindowViewModel::closeSearch() {
    // Worked out before the fields are cleared. Closing a search that is already closed and empty
    // sends no signal, but the rest still runs.
    const bool changed = m_isSearching || !m_searchText.isEmpty() || !m_search.results.isEmpty();
    m_isSearching = false;
    m_searchText.clear();
    m_search = {};
    m_searchEntries.clear();
    // A run still going is dropped when it ends.
    ++m_searchGeneration;
    // A typed query that was dropped must not make the next run count as typed.
    m_searchForTypedQuery = false;
    m_searchCountAnnouncer->cancelPending();
    // The emptied text reaches the announcer as any change does, so it
    // forgets the last count it spoke.
    m_searchCountAnnouncer->update(QString(), [] { return std::optional<int>(); });
    if (changed)
        Q_EMIT searchChanged();
    pushSearchStateToList();
}

void MainWindowViewModel::setSearchText(const QString& text) {
    if (text == m_searchText)
        return;
    m_searchText = text;
    searchTextChanged();
}

void MainWindowViewModel::searchTextChanged() {
    if (m_searchText.isEmpty()) {
        ++m_searchGeneration;
        m_search = {};
        m_searchEntries.clear();
        Q_EMIT searchChanged();
        pushSearchStateToList();
    } else {
        // Without a queue, performSearch finishes at once, resets this flag and has already
        // signalled. With a queue the flag is still set afterwards, and the signal below updates
        // the field while the results are pending.
        m_searchForTypedQuery = true;
        performSearch();
        // A run still going: the field shows the text now, the list and the
        // count follow when it ends.
        if (m_searchForTypedQuery)
            Q_EMIT searchChanged();
    }
    // Passes a function and not a number, because the count of a queued run is not known yet.
    // Search and text are tested again inside it, as both may have changed by the time it is
    // called.
    m_searchCountAnnouncer->update(m_searchText, [this]() -> std::optional<int> {
        if (!m_isSearching || m_searchText.isEmpty())
            return std::nullopt;
        return searchResultCount();
    });
}

void MainWindowViewModel::performSearch() {
    // Typing me and then mee may start runs 4 and 5. When 4 ends, the counter stands at 5 and its
    // result is dropped, whichever of the two finishes first.
    const quint64 generation = ++m_searchGeneration;
    BackgroundQueue* queue = m_services.searchQueue;
    if (!queue) {
        applySearch(runHomeSearch(m_searchEntries.entries(m_services.state.filteredMessages()), m_searchText),
                    std::exchange(m_searchForTypedQuery, false));
        return;
    }
    // The run comes back through a watcher of this thread, which goes with
    // this object: a run that ends after it is never delivered.
    auto promise = std::make_shared<QPromise<HomeSearchRun>>();
    auto* watcher = new QFutureWatcher<HomeSearchRun>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        const QFuture<HomeSearchRun> future = watcher->future();
        // A job destroyed before it ran ends its promise without a result, and asking the future
        // for one would then be an error. Outdated runs leave before the exchange below, so the
        // typed flag waits for the latest run.
        if (generation != m_searchGeneration || future.resultCount() == 0)
            return;
        applySearch(future.result(), std::exchange(m_searchForTypedQuery, false));
        // A note that changed while the run went over its old copy was tested
        // again at once, and then answered for by the run: a run over the new
        // copies puts it right.
        if (m_searchedNoteChangedSinceCopy)
            searchAgainOverNewNotes();
    });
    watcher->setFuture(promise->future());
    // The notes are copied here: they change on this thread while the search
    // runs on another.
    m_searchedNoteChangedSinceCopy = false;
    // The captures are evaluated here, on this thread. The job itself uses the copies and the
    // promise and never touches this object, which may be gone by then. QPromise can be moved but
    // not copied, so it is held by a shared pointer.
    queue->submit([promise, text = m_searchText, notes = m_searchEntries.entries(m_services.state.filteredMessages())] {
        promise->start();
        promise->addResult(runHomeSearch(notes, text));
        promise->finish();
    });
}

// After typing, notifyUnchanged is true: the text is new even when the results are equal. A repeat
// over changed notes signals just when the results differ.
void MainWindowViewModel::applySearch(HomeSearchRun run, bool notifyUnchanged) {
    const bool changed = run.results != m_search.results;
    m_search = std::move(run);
    if (changed || notifyUnchanged)
        Q_EMIT searchChanged();
    // The list follows each run: the same count may stand for other notes.
    pushSearchStateToList();
}

void MainWindowViewModel::searchAgainOverNewNotes() {
    // If this replaces a typed run still going, the new text has been signalled already by
    // searchTextChanged.
    m_searchForTypedQuery = false;
    performSearch();
}

// For a typed query this is reached through applySearch, so the list gets the text together with
// the results that belong to it and not with those of the query before.
void MainWindowViewModel::pushSearchStateToList() {
    m_list->setSearchState(m_isSearching, m_searchText, m_search.results.isEmpty());
    m_list->setSearchRun(m_search);
}

QString MainWindowViewModel::searchChipText() const {
    return searchResultCountText(searchResultCount());
}

QString MainWindowViewModel::searchPlaceholder() const {
    const MessageFilterOption filter = m_services.state.selectedFilter();
    if (filter == MessageFilterOption::all)
        return kSearchAllMessages.text();
    return kSearchInCategory.text().arg(messageFilterOptionTitle(filter));
}

QString MainWindowViewModel::searchButtonText() {
    return kSearchButton.text();
}

QString MainWindowViewModel::closeSearchText() {
    return kCloseSearch.text();
}

// One of the two display conditions is not enough: without a note being transcribed the answer is
// false.
bool MainWindowViewModel::showsHomeTranscriptionProgress() const {
    const VirevidState& state = m_services.state;
    return (state.showPercentage() || state.isStreamingTranscription()) && state.currentTranscribingMessage();
}

void MainWindowViewModel::revealImportedNotes() {
    // Dropped before the switch to Home, where handleNavigationChange would otherwise open the
    // selected note again.
    m_selectedMessage.reset();
    const bool detailWasPresented = m_isDetailPresented;
    m_isDetailPresented = false;
    closeSearch();
    setSelectedPage(Home);
    // When Home was already selected, setSelectedPage returned early and notified nobody, so the
    // closed page has to be announced here.
    if (detailWasPresented)
        notifyDetailChanged();
    // Comes last: the search is closed by now, so the filter change does not start it again over
    // the imported notes.
    m_services.state.setSelectedFilter(MessageFilterOption::imported);
}
