#pragma once

#include "ui/detail/ReplacedTextDraft.h"
#include "ui/video/VideoRelink.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class Announcer;
class Clock;
class CursorStack;
class DialogService;
class FileOps;
class InFlightEditFlusher;
class Message;
class MessageCommit;
class QThreadPool;
class SecurityScopedBookmarks;
class SettingsStore;
class SubtitleCueListModel;
class TimerSource;
class VideoFullScreenPresenting;
class VideoMedia;
class VideoPageDividerModel;
class VideoPageFollow;
class VideoPlaybackFactory;
class VideoPlayerController;
class VideoPlayerViewModel;
class VideoSpeakerTranscriptPane;
class VideoSubtitleSettings;
class VideoTranscriptSearch;
class VirevidState;
struct VideoSubtitleDraftCommitter;

// What the application gives every video page: the video's files, media
// and playback, the player's shared settings and cursors, the thread pool
// the cue parse runs on, the commit the cue saves go through, the registry
// of open edits and the maker of the full-screen window (none: the page has
// no full screen).
struct VideoPageServices {
    VideoMedia& media;
    FileOps& files;
    SecurityScopedBookmarks& bookmarks;
    VideoPlaybackFactory& players;
    VideoSubtitleSettings& subtitleSettings;
    CursorStack& cursors;
    const Clock& clock;
    QThreadPool& pool;
    const MessageCommit& commit;
    InFlightEditFlusher& flusher;
    std::function<std::unique_ptr<VideoFullScreenPresenting>()> makeFullScreenPresenter = {};
    // Loads and stores a note's audio duration, for the relink's checks;
    // none where it cannot be measured.
    std::function<QCoro::Task<>(Message&)> fetchAudioMetadata = {};
};

// The page of a note made from an imported video: the player beside the
// note's timed transcript as a list of subtitle cues that follows playback,
// in-place editing of one cue at a time saved into the note, the transcript
// search, the split and its divider, full screen, the relink of a moved file
// and the error alert. The detail page makes one for a video note and gives
// it its draft committer, its edit mode and its speaker rename flag. GUI
// thread.
class VideoSubtitleEditorViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page of a video note")
    Q_PROPERTY(SubtitleCueListModel* cues READ cues CONSTANT)
    Q_PROPERTY(VideoTranscriptSearch* search READ search CONSTANT)
    Q_PROPERTY(VideoPageFollow* follow READ follow CONSTANT)
    Q_PROPERTY(VideoPageDividerModel* divider READ divider CONSTANT)
    Q_PROPERTY(VideoPlayerController* player READ player CONSTANT)
    // The inline player of the open video, made anew when its file,
    // duration or shape change; null while the video is missing.
    Q_PROPERTY(VideoPlayerViewModel* inlinePlayer READ inlinePlayer NOTIFY inlinePlayerChanged)
    // The note read by speaker, in the cues' place while the host's speaker
    // view is on; null where the host has no speaker part.
    Q_PROPERTY(VideoSpeakerTranscriptPane* speakerPane READ speakerPane CONSTANT)
    Q_MOC_INCLUDE("ui/video/VideoSpeakerTranscriptPane.h")
    Q_MOC_INCLUDE("ui/players/VideoPlayerViewModel.h")
    Q_MOC_INCLUDE("ui/players/VideoPlayerController.h")
    Q_MOC_INCLUDE("ui/video/SubtitleCueListModel.h")
    Q_MOC_INCLUDE("ui/video/VideoPageDividerModel.h")
    Q_MOC_INCLUDE("ui/video/VideoPageFollow.h")
    Q_MOC_INCLUDE("ui/video/VideoTranscriptSearch.h")
    Q_PROPERTY(bool hasVideo READ hasVideo NOTIFY videoChanged)
    Q_PROPERTY(bool isPresentedFullScreen READ isPresentedFullScreen NOTIFY videoChanged)
    Q_PROPERTY(bool isRelinkingVideo READ isRelinkingVideo NOTIFY videoChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY cuesChanged)
    Q_PROPERTY(int editingRow READ editingRow NOTIFY editingChanged)
    Q_PROPERTY(QString subtitleDraft READ subtitleDraft WRITE setSubtitleDraft NOTIFY subtitleDraftChanged)
    Q_PROPERTY(bool isVideoViewFocused READ isVideoViewFocused WRITE setVideoViewFocused NOTIFY focusChanged)
    Q_PROPERTY(QString missingVideoTitle READ missingVideoTitle CONSTANT)
    Q_PROPERTY(QString missingVideoMessage READ missingVideoMessage CONSTANT)
    Q_PROPERTY(QString locateVideoLabel READ locateVideoLabel CONSTANT)
    Q_PROPERTY(QString loadingText READ loadingText CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
public:
    // What the detail page gives the page: its committer, whose commit the
    // page fills while it shows, and the host's edit mode and speaker
    // rename, during which the playback keys are left alone.
    struct Host {
        VideoSubtitleDraftCommitter* draftCommitter = nullptr;
        std::function<bool()> isSpeakerEditingEnabled = {};
        std::function<bool()> isRenamingSpeaker = {};
        // Makes the speaker pane over the page's player; none: no pane.
        std::function<std::unique_ptr<VideoSpeakerTranscriptPane>(VideoPlayerController&)> makeSpeakerPane = {};
    };
    // What the page uses of its host's services.
    struct Services {
        VirevidState& state;
        SettingsStore& settings;
        TimerSource& timers;
        DialogService& dialogs;
        ReplacedTextDraft::RefusedSaveServices refusedSave;
        const VideoPageServices& video;
        const Announcer* announcer = nullptr;
    };

    // The playback keys' skips, in seconds.
    static constexpr double kSkipBack = 5;
    static constexpr double kSkipBackShifted = 15;
    static constexpr double kSkipForward = 15;
    static constexpr double kSkipForwardShifted = 30;

    VideoSubtitleEditorViewModel(Services services, std::shared_ptr<Message> note, Host host,
                                 QObject* parent = nullptr);
    ~VideoSubtitleEditorViewModel() override;

    SubtitleCueListModel* cues() const { return m_cues.get(); }
    VideoTranscriptSearch* search() const { return m_search.get(); }
    VideoPageFollow* follow() const { return m_follow.get(); }
    VideoPageDividerModel* divider() const { return m_divider.get(); }
    VideoPlayerController* player() const { return m_player.get(); }
    VideoPlayerViewModel* inlinePlayer() const { return m_inlinePlayer; }
    VideoSpeakerTranscriptPane* speakerPane() const { return m_speakerPane.get(); }

    const std::optional<QUrl>& accessedVideoURL() const { return m_relink->pageState().accessedVideoURL; }
    bool hasVideo() const { return accessedVideoURL().has_value(); }
    bool isPresentedFullScreen() const;
    bool isRelinkingVideo() const { return m_relink->pageState().isRelinkingVideo; }
    double videoDuration() const { return m_relink->pageState().videoDuration; }
    double videoAspectRatio() const { return m_relink->pageState().videoAspectRatio; }
    bool isLoading() const { return m_isLoading; }
    int editingRow() const;
    const QString& subtitleDraft() const { return m_subtitleDraft; }
    void setSubtitleDraft(const QString& draft);
    bool isVideoViewFocused() const { return m_isVideoViewFocused; }
    void setVideoViewFocused(bool focused);
    // Gives the keyboard to the page itself, wherever it is in the page.
    Q_INVOKABLE void focusVideoView();
    bool showingError() const { return m_relink->pageState().showingError; }
    QString errorMessage() const { return m_relink->pageState().errorMessage.value_or(QString()); }
    // The generation of the note's transcript the list shows.
    quint64 listGeneration() const { return m_listGeneration; }

    static QString missingVideoTitle();
    static QString missingVideoMessage();
    static QString locateVideoLabel();
    static QString loadingText();
    static QString emptyText();
    // The full-screen window's title: the note's file name, shortened past
    // 30 characters.
    static QString fullScreenWindowTitle(const std::optional<QString>& originalFilename);

    Q_INVOKABLE void handleAppear();
    Q_INVOKABLE void handleDisappear();
    // A click on a cue row (and the search's step): plays from its start.
    Q_INVOKABLE void seekToSegment(int index);
    // The row's click: the seek, then the blank search bar closes.
    Q_INVOKABLE void rowClicked(int index);
    Q_INVOKABLE void beginEditingSegment(int index);
    Q_INVOKABLE void endEditing();
    // Writes the trimmed draft into the edited cue and saves; false when no
    // cue text was replaced.
    Q_INVOKABLE bool commitSubtitleDraft() { return commitSubtitleDraft(EditCommitOccasion::save); }
    bool commitSubtitleDraft(EditCommitOccasion occasion);
    // Space and the arrows (Qt's key and modifiers), and Ctrl+F; true when
    // the page took the key.
    Q_INVOKABLE bool handleKey(int key, int modifiers, bool isAutoRepeat = false);
    Q_INVOKABLE void locateVideo();
    Q_INVOKABLE void enterFullScreen();

Q_SIGNALS:
    void inlinePlayerChanged();
    void videoChanged();
    void cuesChanged();
    void editingChanged();
    void subtitleDraftChanged();
    void focusChanged();
    // The keyboard is asked back to the page itself (its playback keys).
    void videoFocusRequested();
    // The list is asked to bring the cue's row to its centre.
    void scrollToRowRequested(int row);

private:
    void retryVideoAccess();
    void loadVideo();
    void applySoundEnd();
    void loadSubtitleSegments();
    bool handleSpaceKey();
    bool handleArrowKey(int key, int modifiers);
    void dismissError();
    void storeLoadedList();
    void setEditing(const std::optional<QUuid>& id, const QString& draft);
    void openNoteVideo();
    void remakeInlinePlayer();
    void presentErrorAlert();
    void noteChanged();
    bool playbackKeysBlocked() const;
    void afterTurn(std::function<void()> action);
    QString flushKey() const;

    Services m_services;
    std::shared_ptr<Message> m_note;
    Host m_host;
    std::unique_ptr<VideoPlayerController> m_player;
    std::unique_ptr<VideoFullScreenPresenting> m_fullScreen;
    std::unique_ptr<SubtitleCueListModel> m_cues;
    std::unique_ptr<VideoTranscriptSearch> m_search;
    std::unique_ptr<VideoPageFollow> m_follow;
    std::unique_ptr<VideoPageDividerModel> m_divider;
    std::unique_ptr<VideoRelink> m_relink;
    std::unique_ptr<VideoSpeakerTranscriptPane> m_speakerPane;
    VideoPlayerViewModel* m_inlinePlayer = nullptr;
    // What the inline player was made for.
    std::optional<QUrl> m_inlineURL;
    double m_inlineDuration = -1;
    double m_inlineAspectRatio = 0;

    bool m_isLoading = true;
    bool m_isShown = false;
    bool m_isVideoViewFocused = false;
    std::optional<QUuid> m_editingSegmentID;
    QString m_subtitleDraft;
    // The note's transcript generation the list was loaded from or last
    // saved at: a save after another commit is refused, and the list
    // reloads once no edit is open.
    quint64 m_listGeneration = 0;
    bool m_isShowingErrorAlert = false;
};
