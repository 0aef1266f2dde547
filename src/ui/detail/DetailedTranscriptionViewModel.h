#pragma once

#include "core/Clock.h"
#include "core/OneShotTimers.h"
#include "ui/aichat/AIChatPanelHost.h"
#include "ui/detail/DetailMeetingServices.h"
#include "ui/detail/VideoSubtitleDraftCommitter.h"
#include "ui/players/WaveformLoader.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroFwd>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Announcer;
class AudioMetadataFetcher;
class DetailExportActions;
class DetailPagePlayback;
class DetailMeetingMarkers;
class DetailMissingOtherSideAudio;
class DetailPageHeaderViewModel;
class DetailPageSpeakers;
class DetailParagraphListModel;
class DetailParagraphSearchModel;
class DetailParagraphs;
class DetailPlaybackFollow;
class DetailPlayback;
class DetailSpeakers;
class DialogService;
class Message;
class Pasteboard;
class SettingsStore;
class SpeakerTranscriptViewModel;
class VirevidState;
class VideoSubtitleEditorViewModel;
class WaveformPlayerViewModel;
struct VideoPageServices;
struct DetailExportServices;
struct NoteCardMenuEntry;
struct TranscriptParagraph;
struct SpeakerLabelCapabilityState;
enum class FontSizeOption;

// The page of one note: its title, toolbar, search, more-actions menu with
// copies, exports, translation, font size and deletion, its keys and what
// it does when it shows and goes. One per shown note, made by the main
// window and destroyed after its view. GUI thread. Design notes: docs/design/note-detail-page.md.
class DetailedTranscriptionViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the main window for the shown note")
    Q_PROPERTY(QString noteId READ noteId CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY noteChanged)
    Q_PROPERTY(QString timestamp READ timestamp NOTIFY noteChanged)
    Q_PROPERTY(QString text READ text NOTIFY noteChanged)
    Q_PROPERTY(bool isVideoSource READ isVideoSource NOTIFY noteChanged)
    Q_PROPERTY(bool hasSpeakerTranscript READ hasSpeakerTranscript NOTIFY noteChanged)
    Q_PROPERTY(bool isViewFocused READ isViewFocused WRITE setViewFocused NOTIFY pageChanged)
    Q_PROPERTY(bool isSearching READ isSearching WRITE setSearching NOTIFY pageChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY pageChanged)
    Q_PROPERTY(bool showsSearchItem READ showsSearchItem NOTIFY pageChanged)
    Q_PROPERTY(bool isBulkEditMode READ isBulkEditMode NOTIFY pageChanged)
    Q_PROPERTY(bool showSpeakerView READ showSpeakerView NOTIFY pageChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY playbackFlagsChanged)
    Q_PROPERTY(bool isAudioPaused READ isAudioPaused NOTIFY playbackFlagsChanged)
    // A hand scroll over the transcript while audio plays stops the page
    // from following playback; the back-to-current arrow then points at the
    // playing text, up or down.
    Q_PROPERTY(bool followPaused READ followPaused NOTIFY followChanged)
    Q_PROPERTY(bool backToCurrentPointsUp READ backToCurrentPointsUp NOTIFY followChanged)
    Q_PROPERTY(double currentPlaybackTime READ currentPlaybackTime NOTIFY currentPlaybackTimeChanged)
    Q_PROPERTY(double audioDuration READ audioDuration NOTIFY audioDurationChanged)
    Q_PROPERTY(int textSize READ textSize NOTIFY fontSizeChanged)
    Q_PROPERTY(int lineSpacing READ lineSpacing NOTIFY fontSizeChanged)
    // The chat beside the transcript: its entry, popover, panel and width.
    Q_PROPERTY(AIChatPanelHost* aiChat READ aiChat CONSTANT)
    Q_PROPERTY(QString speakerTitle READ speakerLabelTitle NOTIFY speakerChanged)
    Q_PROPERTY(bool speakerButtonEnabled READ speakerButtonEnabled NOTIFY speakerChanged)
    Q_PROPERTY(QString speakerProgress READ speakerProgress NOTIFY speakerChanged)
    Q_PROPERTY(bool showSpeakerCapabilityPopover READ showSpeakerCapabilityPopover WRITE
                   setShowSpeakerCapabilityPopover NOTIFY speakerChanged)
    Q_PROPERTY(QString speakerPopoverText READ speakerPopoverText NOTIFY speakerChanged)
    Q_PROPERTY(bool asksTranslationTarget READ asksTranslationTarget NOTIFY pageChanged)
    Q_PROPERTY(bool showCopiedNotification READ showCopiedNotification NOTIFY copiedChanged)
    Q_PROPERTY(QString copiedActionName READ copiedActionName NOTIFY copiedChanged)
    // What the copied toast says: the action's name and "Copied".
    Q_PROPERTY(QString copiedToastMessage READ copiedToastMessage NOTIFY copiedChanged)
    Q_PROPERTY(QString backLabel READ backLabel CONSTANT)
    Q_PROPERTY(QString searchHelp READ searchHelp CONSTANT)
    Q_PROPERTY(QString searchPlaceholder READ searchPlaceholder CONSTANT)
    Q_PROPERTY(QString closeSearchLabel READ closeSearchLabel CONSTANT)
    Q_PROPERTY(QString moreActionsLabel READ moreActionsLabel CONSTANT)
    Q_PROPERTY(QString doneLabel READ doneLabel CONSTANT)
    Q_PROPERTY(QString aiChatLabel READ aiChatLabel CONSTANT)
    Q_PROPERTY(QString titlePlaceholder READ titlePlaceholder CONSTANT)
    // The rows above the transcript.
    Q_PROPERTY(DetailPageHeaderViewModel* header READ header CONSTANT)
    // The speaker button's label and popover; null with another speaker part.
    Q_PROPERTY(DetailPageSpeakers* speakerTools READ speakerTools CONSTANT)
    // The timed paragraphs as the search lets them through, and all of them.
    Q_PROPERTY(DetailParagraphSearchModel* paragraphList READ paragraphSearch CONSTANT)
    Q_PROPERTY(DetailParagraphListModel* allParagraphs READ paragraphModel CONSTANT)
    // The playing highlight, following and the back-to-current pill.
    Q_PROPERTY(DetailPlaybackFollow* follow READ follow CONSTANT)
    // The note read by speaker, shown in the paragraphs' place while
    // showSpeakerView is on.
    Q_PROPERTY(SpeakerTranscriptViewModel* speakerTranscript READ speakerTranscript CONSTANT)
    Q_MOC_INCLUDE("ui/speakerview/SpeakerTranscriptViewModel.h")
    Q_PROPERTY(int translationTextSize READ translationTextSize NOTIFY fontSizeChanged)
    // The note's audio file is on disk: the list leaves room at its end for
    // the floating player.
    Q_PROPERTY(bool audioFileExists READ audioFileExists NOTIFY noteChanged)
    Q_PROPERTY(QString translationTargetHeading READ translationTargetHeading CONSTANT)
    // The paragraph editor: whether paragraphs offer it, which paragraph it
    // has open (-1 for none) and its text, which the open paragraph's
    // editor writes back as the user types.
    Q_PROPERTY(bool canEditTranscript READ canEditTranscript NOTIFY editorChanged)
    Q_PROPERTY(int editingParagraphId READ editingParagraphId NOTIFY editorChanged)
    Q_PROPERTY(QString editBuffer READ editBuffer WRITE setEditBuffer NOTIFY editBufferChanged)
    // The page's own player and its floating controls; null where a test
    // gives the page another player.
    Q_PROPERTY(DetailPagePlayback* player READ pagePlayer CONSTANT)
    // What the floating player shows: its waveform, times and symbols.
    Q_PROPERTY(WaveformPlayerViewModel* waveformPlayer READ waveformPlayer CONSTANT)
    Q_MOC_INCLUDE("ui/players/WaveformPlayerViewModel.h")
    // A meeting note's marker chips, and its notice that the other
    // participants were not recorded.
    Q_PROPERTY(DetailMeetingMarkers* meetingMarkers READ meetingMarkers CONSTANT)
    Q_PROPERTY(DetailMissingOtherSideAudio* missingOtherSideAudio READ missingOtherSideAudio CONSTANT)
    // A video note's page, shown in the paragraphs' place; null for other
    // notes and where the application gives no video services.
    Q_PROPERTY(VideoSubtitleEditorViewModel* videoPage READ videoPage CONSTANT)
    Q_MOC_INCLUDE("ui/video/VideoSubtitleEditorViewModel.h")
public:
    struct Services {
        VirevidState& state;
        SettingsStore& settings;
        TimerSource& timers;
        DialogService& dialogs;
        // The application's parts of the page's exports.
        const DetailExportServices& exports;
        Pasteboard* pasteboard = nullptr;
        Announcer* announcer = nullptr;
        // The app-wide toast: text and seconds.
        std::function<void(const QString&, double)> showToast;
        // Leaves the page.
        std::function<void()> dismiss;
        // The system offers translation.
        bool translationAvailable = false;
        // Measures a note whose audio duration is not known yet.
        AudioMetadataFetcher* audioMetadata = nullptr;
        // The meetings' store and Screen Recording access.
        DetailMeetingServices meeting = {};
        // Reads the levels of the floating player's waveform; none shows
        // the plain progress bar.
        WaveformLoader waveformLoader = {};
        // What a video note's page plays, parses and saves with; none: a
        // video note shows the standard page.
        const VideoPageServices* video = nullptr;
        // The language model's choice and the chat panels; none: the entry
        // always explains that no model is chosen.
        AIChatPanelHost::Chats aiChat = {};
    };
    // The page's player, speaker view and paragraphs; null parts stand in
    // where none is given.
    struct Parts {
        // Out of line: the parts' types are complete only there.
        Parts();
        Parts(std::unique_ptr<DetailPlayback> playback, std::unique_ptr<DetailSpeakers> speakers,
              std::unique_ptr<DetailParagraphs> paragraphs);
        Parts(Parts&&) noexcept;
        ~Parts();
        std::unique_ptr<DetailPlayback> playback;
        std::unique_ptr<DetailSpeakers> speakers;
        std::unique_ptr<DetailParagraphs> paragraphs;
    };

    // The page's arrow seeks, in seconds.
    static constexpr double kSeekBack = 5;
    static constexpr double kSeekBackShifted = 15;
    static constexpr double kSeekForward = 15;
    static constexpr double kSeekForwardShifted = 30;
    static constexpr double kTitleSaveDelaySeconds = 0.8;
    static constexpr std::chrono::milliseconds kCopiedNoticeDuration{2000};
    static constexpr std::chrono::milliseconds kPlayerStopDelay{50};

    DetailedTranscriptionViewModel(Services services, std::shared_ptr<Message> note,
                                   bool startsSpeakerIdentification, Parts parts = {}, QObject* parent = nullptr);
    ~DetailedTranscriptionViewModel() override;

    const std::shared_ptr<Message>& message() const { return m_note; }
    bool startsSpeakerIdentification() const { return m_startsSpeakerIdentification; }
    VideoSubtitleDraftCommitter& videoDraftCommitter() { return m_videoDraftCommitter; }
    DetailPlayback& playback() { return *m_playback; }
    DetailSpeakers& speakers() { return *m_speakers; }
    DetailParagraphs& paragraphs() { return *m_paragraphs; }
    DetailPagePlayback* pagePlayer() const { return m_pagePlayer; }
    // The timed paragraphs as loaded so far (transcriptParagraphsChanged).
    QList<TranscriptParagraph> transcriptParagraphs() const;
    DetailPageHeaderViewModel* header() const { return m_header.get(); }
    DetailPageSpeakers* speakerTools() const;
    DetailMeetingMarkers* meetingMarkers() const { return m_meetingMarkers.get(); }
    DetailMissingOtherSideAudio* missingOtherSideAudio() const { return m_missingOtherSideAudio.get(); }
    VideoSubtitleEditorViewModel* videoPage() const { return m_videoPage.get(); }
    DetailParagraphSearchModel* paragraphSearch() const { return m_paragraphSearch.get(); }
    DetailParagraphListModel* paragraphModel() const { return m_paragraphModel.get(); }
    DetailPlaybackFollow* follow() const { return m_follow.get(); }
    SpeakerTranscriptViewModel* speakerTranscript() const { return m_speakerTranscript.get(); }
    WaveformPlayerViewModel* waveformPlayer() const { return m_waveformPlayer.get(); }
    int translationTextSize() const;
    bool audioFileExists() const;
    // Plays the note from that time: a paragraph's time or a word's line.
    Q_INVOKABLE void playFromTimestamp(double seconds);

    bool canEditTranscript() const;
    int editingParagraphId() const;
    QString editBuffer() const;
    void setEditBuffer(const QString& text);
    // The paragraph's pencil, or a tap on it in edit mode: asks for its
    // editor (an open one is saved first).
    Q_INVOKABLE void requestParagraphEdit(int paragraphId);
    // The open editor's Save and Cancel.
    Q_INVOKABLE void saveParagraphEdit();
    Q_INVOKABLE void cancelParagraphEdit();

    QString noteId() const;
    QString title() const;
    QString timestamp() const;
    QString text() const;
    bool isVideoSource() const;
    bool hasSpeakerTranscript() const;

    bool isViewFocused() const { return m_isViewFocused; }
    void setViewFocused(bool focused);
    bool isSearching() const { return m_isSearching; }
    void setSearching(bool searching);
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    bool showsSearchItem() const;
    bool isBulkEditMode() const { return m_isBulkEditMode; }
    bool showSpeakerView() const { return m_showSpeakerView; }
    void setShowSpeakerView(bool shown);
    bool isRenamingSpeaker() const { return m_isRenamingSpeaker; }
    // A speaker re-run can be asked for now: the page identifies speakers,
    // none runs for the note, and no rename, paragraph edit or edit mode is
    // open.
    bool speakerRerunEnabled() const;
    void setRenamingSpeaker(bool renaming);
    bool isRestoringSpeakerMedia() const { return m_isRestoringSpeakerMedia; }
    void setRestoringSpeakerMedia(bool restoring);
    const std::optional<QString>& speakerActionErrorMessage() const { return m_speakerActionErrorMessage; }
    void setSpeakerActionErrorMessage(std::optional<QString> message);
    bool isMenuTracking() const { return m_isMenuTracking; }

    // The playback flags and position, which the player sets as it runs.
    bool isPlaying() const { return m_isPlaying; }
    bool isAudioPaused() const { return m_isAudioPaused; }
    bool followPaused() const { return m_followPaused; }
    bool backToCurrentPointsUp() const { return m_backToCurrentPointsUp; }
    // Following resumes (false) on a play from a time, a seek, the pill.
    void setFollowPaused(bool paused);
    void setBackToCurrentPointsUp(bool pointsUp);
    void setPlaybackFlags(bool playing, bool paused);
    double currentPlaybackTime() const { return m_currentPlaybackTime; }
    void setCurrentPlaybackTime(double seconds);
    double audioDuration() const { return m_audioDuration; }
    void setAudioDuration(double seconds);

    FontSizeOption fontSizeOption() const { return m_fontSizeOption; }
    void setFontSizeOption(FontSizeOption option);
    int textSize() const;
    int lineSpacing() const;
    bool aiChatEnabled() const;
    AIChatPanelHost* aiChat() const { return m_aiChat.get(); }
    bool showAIPanel() const { return m_aiChat->showAIPanel(); }
    double chatPanelWidth() const { return m_aiChat->chatPanelWidth(); }

    SpeakerLabelCapabilityState speakerLabelCapability() const;
    QString speakerLabelTitle() const;
    bool speakerButtonEnabled() const;
    QString speakerProgress() const;
    bool showSpeakerCapabilityPopover() const { return m_showSpeakerCapabilityPopover; }
    void setShowSpeakerCapabilityPopover(bool shown);
    QString speakerPopoverText() const;

    bool asksTranslationTarget() const { return m_asksTranslationTarget; }
    bool showCopiedNotification() const { return m_showCopiedNotification; }
    const QString& copiedActionName() const { return m_copiedActionName; }
    QString copiedToastMessage() const;

    static QString backLabel();
    static QString searchHelp();
    static QString searchPlaceholder();
    static QString closeSearchLabel();
    static QString moreActionsLabel();
    static QString doneLabel();
    static QString aiChatLabel();
    static QString titlePlaceholder();
    static QString translationTargetHeading();

    // The more-actions menu, built afresh from the note and the page.
    QList<NoteCardMenuEntry> moreActionsEntries();
    Q_INVOKABLE QVariantList moreActionsMenu();
    // Runs the enabled entry of the menu with the id; false when none.
    Q_INVOKABLE bool triggerMenuEntry(const QString& id);
    Q_INVOKABLE QVariantList translationTargets();

    Q_INVOKABLE void saveTitle(const QString& typed);
    Q_INVOKABLE void toggleBulkEditMode();
    Q_INVOKABLE void speakerLabelAction();
    Q_INVOKABLE void openSearch();
    Q_INVOKABLE void closeSearch();
    // Ctrl+F anywhere on the page: the video's transcript search, else the
    // page's own search while the page offers it, opened or, already open,
    // given the keyboard again (`searchFieldFocusRequested`).
    Q_INVOKABLE void findInTranscript();
    Q_INVOKABLE void back();
    Q_INVOKABLE void pickTranslationTarget(const QString& languageCode);
    Q_INVOKABLE void dismissTranslationTargetPicker();
    // A key on the page's main column (Qt's key and modifiers); true when
    // the page took it, false to pass it on.
    Q_INVOKABLE bool handleKey(int key, int modifiers);
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void disappeared();
    Q_INVOKABLE void menuTrackingBegan();
    Q_INVOKABLE void menuTrackingEnded();
    // A scroll-wheel event anywhere in the page's window, while it shows:
    // its vertical scroll in pixels (negative moves the text up), where it
    // happened and where the transcript's scroll area lies, both in the
    // window's coordinates.
    Q_INVOKABLE void scrollWheelMoved(double deltaY, QPointF position, QRectF transcriptFrame);

    void togglePlayback();
    void seek(double offset);

    void copyTranscript();
    void copyTimestampedTranscript();
    void copyTranscriptWithSpeakers();
    void copyAsConversation(bool includeTimes);
    void copyTranslationText();
    DetailExportActions& exports() { return *m_exports; }
    void requestTranslation();
    void translateTo(const QString& languageCode);
    void confirmDelete();
    void deleteCurrentMessage();
    // Leaves the page once the deletion's save has answered that it holds.
    static QCoro::Task<> goBackOnceDeleted(QPointer<DetailedTranscriptionViewModel> self, QCoro::Task<bool> deleting);

Q_SIGNALS:
    void noteChanged();
    // The timed paragraphs were replaced or extended.
    void transcriptParagraphsChanged();
    void pageChanged();
    // Each of the playback's values tells its own change: the position
    // moves four times a second, and the player's bindings on the flags and
    // the duration need not run again at each move.
    void playbackFlagsChanged();
    void currentPlaybackTimeChanged();
    void audioDurationChanged();
    void followChanged();
    void fontSizeChanged();
    void speakerChanged();
    void copiedChanged();
    void editorChanged();
    void editBufferChanged();
    void searchFieldFocusRequested();

private:
    std::unique_ptr<DetailParagraphs> makeParagraphList();
    std::unique_ptr<DetailPlayback> makePagePlayback();
    void makeSpeakerTranscript();
    void makeVideoPage();
    void hostSpeakerEdits();
    void showLoadedParagraphs();
    void refreshTranslationMap();
    bool keysReachThePlayer() const;
    // Pauses audio that plays and is not paused: player, flag and timer.
    void pausePlaying();
    void putOnPasteboard(const QString& text);
    void finishCopy(const std::optional<QString>& text, const QString& actionName);
    void showCopiedToast();
    void afterNextTurn(std::function<void()> action);

    Services m_services;
    std::shared_ptr<Message> m_note;
    const bool m_startsSpeakerIdentification;
    DetailPagePlayback* m_pagePlayer = nullptr;
    std::unique_ptr<DetailPlayback> m_playback;
    std::unique_ptr<DetailSpeakers> m_speakers;
    std::unique_ptr<DetailParagraphs> m_paragraphs;
    std::unique_ptr<DetailPageHeaderViewModel> m_header;
    std::unique_ptr<DetailMeetingMarkers> m_meetingMarkers;
    std::unique_ptr<DetailMissingOtherSideAudio> m_missingOtherSideAudio;
    std::unique_ptr<DetailParagraphListModel> m_paragraphModel;
    std::unique_ptr<DetailParagraphSearchModel> m_paragraphSearch;
    std::unique_ptr<DetailPlaybackFollow> m_follow;
    std::unique_ptr<SpeakerTranscriptViewModel> m_speakerTranscript;
    std::unique_ptr<WaveformPlayerViewModel> m_waveformPlayer;
    std::unique_ptr<TimerSource::Timer> m_translationRefresh;
    VideoSubtitleDraftCommitter m_videoDraftCommitter;
    std::unique_ptr<DetailExportActions> m_exports;
    std::unique_ptr<VideoSubtitleEditorViewModel> m_videoPage;
    std::unique_ptr<AIChatPanelHost> m_aiChat;

    bool m_isViewFocused = false;
    bool m_isSearching = false;
    QString m_searchText;
    bool m_isBulkEditMode = false;
    bool m_showSpeakerView = false;
    bool m_isRenamingSpeaker = false;
    bool m_isRestoringSpeakerMedia = false;
    std::optional<QString> m_speakerActionErrorMessage;
    bool m_showSpeakerCapabilityPopover = false;
    bool m_isMenuTracking = false;
    bool m_isPlaying = false;
    bool m_isAudioPaused = false;
    bool m_followPaused = false;
    bool m_backToCurrentPointsUp = false;
    double m_currentPlaybackTime = 0;
    double m_audioDuration = 0;
    FontSizeOption m_fontSizeOption;
    bool m_asksTranslationTarget = false;
    bool m_showCopiedNotification = false;
    QString m_copiedActionName;
    std::unique_ptr<TimerSource::Timer> m_nextTurn;
    // The copied toast's showings and hides, one of each per copy; each
    // drops out once it has fired, and those still waiting go with the page.
    OneShotTimers m_copiedFeedback;
    std::unique_ptr<TimerSource::Timer> m_playerStop;
};
