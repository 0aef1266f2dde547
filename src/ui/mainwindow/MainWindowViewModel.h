#pragma once

#include "core/Clock.h"
#include "ui/aichat/AIChatPanelHost.h"
#include "ui/detail/DetailExportServices.h"
#include "ui/detail/DetailMeetingServices.h"
#include "ui/mainwindow/HomeSearch.h"
#include "ui/players/WaveformLoader.h"
#include "ui/sidebar/SidebarAbout.h"
#include "state/VirevidStateRecords.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class Announcer;
class AudioMetadataFetcher;
class DialogService;
class HomeHeaderViewModel;
class HomeListViewModel;
class MeetingEntryModel;
class MeetingManualStartModel;
class Message;
class ModelManager;
class NoteCardFactory;
class DetailedTranscriptionViewModel;
class DetailSpeakers;
class Onboarding;
class OnboardingViewModel;
class BackgroundQueue;
class SearchCountAnnouncer;
class SettingsStore;
class SidebarFeedbackViewModel;
class SidebarUpdateBadgeViewModel;
class SidebarModelSwitcherViewModel;
class SidebarViewModel;
class TranscriptStorage;
class VirevidState;
class VoiceTypingReadiness;
struct VideoPageServices;

// The main window's root view: the onboarding gate, the page the sidebar
// chose, the detail page of a note on the home page, the search, and the
// rules that keep them consistent when a page is requested from elsewhere,
// the history filter changes or a note leaves the library. GUI thread.
// Design notes: docs/design/main-window.md.
class MainWindowViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the application")
    Q_MOC_INCLUDE("ui/mainwindow/HomeHeaderViewModel.h")
    Q_MOC_INCLUDE("ui/mainwindow/HomeListViewModel.h")
    Q_MOC_INCLUDE("ui/sidebar/SidebarViewModel.h")
    Q_MOC_INCLUDE("ui/detail/DetailedTranscriptionViewModel.h")
    Q_MOC_INCLUDE("ui/notecard/NoteCardFactory.h")
    Q_MOC_INCLUDE("ui/meetingentry/MeetingEntryModel.h")
    Q_MOC_INCLUDE("ui/meetingentry/MeetingManualStartModel.h")
    Q_PROPERTY(bool showOnboarding READ showOnboarding NOTIFY showOnboardingChanged)
    // The welcome shown while showOnboarding holds; null when none was due.
    Q_PROPERTY(OnboardingViewModel* onboarding READ onboarding CONSTANT)
    Q_MOC_INCLUDE("ui/onboarding/OnboardingViewModel.h")
    Q_PROPERTY(int selectedPage READ selectedPage WRITE setSelectedPage NOTIFY selectedPageChanged)
    Q_PROPERTY(bool isDetailPresented READ isDetailPresented WRITE setDetailPresented NOTIFY detailChanged)
    Q_PROPERTY(bool showsDetail READ showsDetail NOTIFY detailChanged)
    Q_PROPERTY(bool hasAppeared READ hasAppeared NOTIFY hasAppearedChanged)
    Q_PROPERTY(bool isSearching READ isSearching WRITE setSearching NOTIFY searchChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchChanged)
    Q_PROPERTY(int searchResultCount READ searchResultCount NOTIFY searchChanged)
    Q_PROPERTY(QString searchChipText READ searchChipText NOTIFY searchChanged)
    Q_PROPERTY(QString searchPlaceholder READ searchPlaceholder NOTIFY searchPlaceholderChanged)
    Q_PROPERTY(QString searchButtonText READ searchButtonText CONSTANT)
    Q_PROPERTY(QString closeSearchText READ closeSearchText CONSTANT)
    Q_PROPERTY(bool showsHomeTranscriptionProgress READ showsHomeTranscriptionProgress NOTIFY
                   transcriptionProgressShownChanged)
    Q_PROPERTY(HomeHeaderViewModel* header READ header CONSTANT)
    Q_PROPERTY(HomeListViewModel* list READ list CONSTANT)
    Q_PROPERTY(SidebarViewModel* sidebar READ sidebar CONSTANT)
    Q_PROPERTY(SidebarFeedbackViewModel* sidebarFeedback READ sidebarFeedback CONSTANT)
    Q_PROPERTY(SidebarUpdateBadgeViewModel* sidebarUpdateBadge READ sidebarUpdateBadge CONSTANT)
    Q_PROPERTY(SidebarModelSwitcherViewModel* sidebarModelSwitcher READ sidebarModelSwitcher CONSTANT)
    Q_MOC_INCLUDE("ui/sidebar/SidebarFeedbackViewModel.h")
    Q_MOC_INCLUDE("ui/sidebar/SidebarUpdateBadgeViewModel.h")
    Q_MOC_INCLUDE("ui/sidebar/SidebarModelSwitcherViewModel.h")
    // The page of the shown note: a new one each time a note's page shows,
    // kept until its view has gone.
    Q_PROPERTY(DetailedTranscriptionViewModel* detailPage READ detailPage NOTIFY detailPageChanged)
    Q_PROPERTY(NoteCardFactory* cards READ cards CONSTANT)
    // The meeting start capsule's and the manual meeting start's models, the
    // process's own; null when the entries are absent.
    Q_PROPERTY(MeetingEntryModel* meetingEntry READ meetingEntry CONSTANT)
    Q_PROPERTY(MeetingManualStartModel* meetingManualStart READ meetingManualStart CONSTANT)
public:
    // The sidebar's destinations, in its order.
    enum Page { Home, Vocabulary, Shortcuts, Ai, Settings };
    Q_ENUM(Page)
    // The one place a page and a destination meet.
    static NavigationItem navigationItem(Page page);
    static Page page(NavigationItem item);

    struct Services {
        VirevidState& state;
        SettingsStore& settings;
        TimerSource& timers;
        DialogService& dialogs;
        Announcer& announcer;
        const VoiceTypingReadiness& voiceTyping;
        const Onboarding& onboarding;
        TranscriptStorage* storage = nullptr;
        ModelManager* models = nullptr;
        // The process's arguments ("-ShowOnboarding" forces the onboarding).
        QStringList arguments;
        // Learns the length of a card's audio; none where it is not wired.
        AudioMetadataFetcher* audioMetadata = nullptr;
        // Where the search runs, so that a long library never holds a frame
        // up while the user types; without one it runs before the call
        // returns.
        BackgroundQueue* searchQueue = nullptr;
        // The in-app meeting start entries; without them the entries are
        // absent. The window attaches them when it first appears.
        struct MeetingEntries {
            MeetingEntryModel* entry = nullptr;
            MeetingManualStartModel* manualStart = nullptr;
        } meetingEntries = {};
        // The speaker model can run here, so the cards offer to identify a
        // note's speakers; off, their entry shows disabled.
        bool identifiesSpeakers = false;
        // What a note page's exports use of the application; without it
        // they write through the system's calls and never translate.
        const DetailExportServices* detailExports = nullptr;
        // The app-wide toast: text and seconds.
        std::function<void(const QString&, double)> showToast = {};
        // The speaker part of a note's page; without it the page's speaker
        // button and entries show disabled.
        std::function<std::unique_ptr<DetailSpeakers>(std::shared_ptr<Message>)> detailSpeakers = {};
        // What a meeting note's page reads of the meetings; none: no markers
        // and no missing-audio notice.
        DetailMeetingServices detailMeeting = {};
        // Reads the levels of a note page's waveform; none: the page's
        // player shows a plain progress bar.
        WaveformLoader waveformLoader = {};
        // What a video note's page plays, parses and saves with; none: a
        // video note shows the standard page.
        const VideoPageServices* videoPage = nullptr;
        // The sidebar's version link and icon; none: no link, the symbol.
        SidebarAbout sidebarAbout = {};
        // The sidebar's footer: the feedback button and the update badge;
        // none: the footer leaves it out.
        SidebarFeedbackViewModel* sidebarFeedback = nullptr;
        SidebarUpdateBadgeViewModel* sidebarUpdateBadge = nullptr;
        // The sidebar's model and language rows; none leaves them out.
        SidebarModelSwitcherViewModel* sidebarModelSwitcher = nullptr;
        // The language model's choice and the chat panels of the note
        // pages; none: their entry explains that no model is chosen.
        AIChatPanelHost::Chats aiChat = {};
    };

    explicit MainWindowViewModel(Services services, QObject* parent = nullptr);
    ~MainWindowViewModel() override;

    static constexpr QStringView kShowOnboardingArgument = u"-ShowOnboarding";
    // Whether the onboarding is due: forced by "-ShowOnboarding", else not once
    // "hasCompletedOnboarding" is set, else unless all three steps of an
    // earlier onboarding were completed.
    static bool shouldShowOnboarding(const QStringList& arguments, const SettingsStore& settings);

    bool showOnboarding() const { return m_showOnboarding; }
    OnboardingViewModel* onboarding() const { return m_onboardingFlow.get(); }
    int selectedPage() const { return m_selectedPage; }
    void setSelectedPage(int page);
    bool isDetailPresented() const { return m_isDetailPresented; }
    // False is the user going back: the page closes and its note is no
    // longer selected, so Home later shows the list.
    void setDetailPresented(bool presented);
    // The detail page shows: it is requested and the home page is selected.
    bool showsDetail() const { return m_isDetailPresented && m_selectedPage == Home; }
    const std::shared_ptr<Message>& selectedMessage() const { return m_selectedMessage; }
    bool hasAppeared() const { return m_hasAppeared; }
    bool isNavigatingToHome() const { return m_isNavigatingToHome; }

    bool isSearching() const { return m_isSearching; }
    void setSearching(bool searching);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    const QList<QUuid>& searchResults() const { return m_search.results; }
    int searchResultCount() const { return static_cast<int>(m_search.results.size()); }
    QString searchChipText() const;
    QString searchPlaceholder() const;
    static QString searchButtonText();
    static QString closeSearchText();
    bool showsHomeTranscriptionProgress() const;

    HomeHeaderViewModel* header() const { return m_header.get(); }
    HomeListViewModel* list() const { return m_list.get(); }
    NoteCardFactory* cards() const { return m_cards.get(); }
    SidebarViewModel* sidebar() const { return m_sidebar.get(); }
    SidebarFeedbackViewModel* sidebarFeedback() const { return m_services.sidebarFeedback; }
    SidebarUpdateBadgeViewModel* sidebarUpdateBadge() const { return m_services.sidebarUpdateBadge; }
    SidebarModelSwitcherViewModel* sidebarModelSwitcher() const { return m_services.sidebarModelSwitcher; }
    DetailedTranscriptionViewModel* detailPage() const { return m_detailPage.get(); }
    MeetingEntryModel* meetingEntry() const { return m_services.meetingEntries.entry; }
    MeetingManualStartModel* meetingManualStart() const { return m_services.meetingEntries.manualStart; }

    // The window's content appeared (each time it is shown).
    Q_INVOKABLE void windowAppeared();
    Q_INVOKABLE void finishOnboarding();
    Q_INVOKABLE void showDetail(const QString& noteId, bool startsSpeakerIdentification);
    // Escape that nothing in the window took: a note's page closes as its
    // Back does, the settings page gives way to the page shown before it.
    // Whether it left a page.
    Q_INVOKABLE bool goBack();
    Q_INVOKABLE void openSearch();
    Q_INVOKABLE void closeSearch();
    // Runs the search for the current query; its results replace the
    // standing ones when it ends, unless the query or the notes changed
    // meanwhile, which started another.
    void performSearch();
    // The search again over the notes the list shows now (another filter,
    // a changed library), told to the list.
    void searchAgainOverNewNotes();
    // After files are imported: the home list of imported notes, with any
    // detail page and search closed.
    void revealImportedNotes();

Q_SIGNALS:
    void showOnboardingChanged();
    void selectedPageChanged();
    void detailChanged();
    void detailPageChanged();
    void hasAppearedChanged();
    void searchChanged();
    void searchPlaceholderChanged();
    void transcriptionProgressShownChanged();

private:
    void handleNavigationChange(int page);
    // Tells the views the detail page changed, with a new page model made
    // before (so the new view gets it) and a page that no longer shows let
    // go after (so its view goes first).
    void notifyDetailChanged();
    std::unique_ptr<DetailedTranscriptionViewModel> makeDetailPage();
    void applyPendingNavigation();
    void handleFilterChange();
    void handleLibraryChange();
    void searchTextChanged();
    void pushSearchStateToList();
    // Takes a finished run; `notifyUnchanged` tells the views even when it
    // found the same notes (the query itself changed).
    void applySearch(HomeSearchRun run, bool notifyUnchanged);

    Services m_services;
    std::unique_ptr<HomeHeaderViewModel> m_header;
    std::unique_ptr<HomeListViewModel> m_list;
    std::unique_ptr<SidebarViewModel> m_sidebar;
    std::unique_ptr<DetailedTranscriptionViewModel> m_detailPage;
    DetailExportServices m_noDetailExports;
    bool m_renewsDetailPage = false;
    bool m_detailStartsSpeakerIdentification = false;
    std::unique_ptr<NoteCardFactory> m_cards;
    std::unique_ptr<SearchCountAnnouncer> m_searchCountAnnouncer;
    std::unique_ptr<TimerSource::Timer> m_appearedTimer;
    std::unique_ptr<TimerSource::Timer> m_navigatingToHomeTimer;

    bool m_showOnboarding = false;
    // Kept after it finished: its view goes with the window's content.
    std::unique_ptr<OnboardingViewModel> m_onboardingFlow;
    int m_selectedPage = Home;
    // Where Escape leaves the settings page for.
    int m_pageBeforeSettings = Home;
    std::shared_ptr<Message> m_selectedMessage;
    bool m_isDetailPresented = false;
    bool m_isNavigatingToHome = false;
    bool m_hasAppeared = false;
    bool m_isSearching = false;
    QString m_searchText;
    HomeSearchRun m_search;
    HomeSearchEntryCache m_searchEntries;
    // A searched field of a note changed since the last run's copy was taken.
    bool m_searchedNoteChangedSinceCopy = false;
    // Counts the runs started; a run that ends after a later one started is
    // dropped. Whether the latest was asked for by a typed query.
    quint64 m_searchGeneration = 0;
    bool m_searchForTypedQuery = false;
    qint64 m_activeMessageIDsRevision = 0;
    bool m_showsTranscriptionProgress = false;
};
