#include "ui/video/VideoSubtitleEditorViewModel.h"

#include "core/GraphemeClusters.h"
#include "core/InFlightEditFlusher.h"
#include "core/Log.h"
#include "core/Redaction.h"
#include "library/record/Message.h"
#include "library/record/MessageVideo.h"
#include "library/record/MessageStatus.h"
#include "platform/dialogs/DialogService.h"
#include "ui/detail/VideoSubtitleDraftCommitter.h"
#include "ui/players/FullScreenVideoPlayerViewModel.h"
#include "ui/players/VideoPlayerController.h"
#include "ui/players/VideoPlayerViewModel.h"
#include "ui/players/VideoFullScreenPresenting.h"
#include "ui/video/SubtitleCueListModel.h"
#include "ui/video/VideoPageDividerModel.h"
#include "ui/video/VideoPageFollow.h"
#include "ui/video/VideoSpeakerTranscriptPane.h"
#include "ui/video/VideoSubtitleEditCommit.h"
#include "ui/video/VideoSubtitleEditTexts.h"
#include "ui/video/VideoTranscriptSearch.h"

#include <QMetaObject>
#include <QCoro/QCoroTask>

#include <limits>

using namespace Qt::Literals::StringLiterals;

VideoSubtitleEditorViewModel::VideoSubtitleEditorViewModel(Services services, std::shared_ptr<Message> note, Host host,
                                                           QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_note(std::move(note)), m_host(std::move(host)) {
    const VideoPageServices& video = m_services.video;
    m_player = std::make_unique<VideoPlayerController>(video.players, m_services.timers);
    if (video.makeFullScreenPresenter)
        m_fullScreen = video.makeFullScreenPresenter();
    if (m_fullScreen) {
        connect(m_fullScreen.get(), &VideoFullScreenPresenting::isPresentedChanged, this,
                &VideoSubtitleEditorViewModel::videoChanged);
    }
    m_cues = std::make_unique<SubtitleCueListModel>();
    m_search = std::make_unique<VideoTranscriptSearch>(
        *m_cues, [this](double seconds) { m_player->seek(seconds); }, [this] { focusVideoView(); });
    connect(m_search.get(), &VideoTranscriptSearch::scrollRequested, this, [this](const QUuid& id) {
        if (const std::optional<qsizetype> row = m_cues->rowOf(id))
            Q_EMIT scrollToRowRequested(int(*row));
    });
    m_follow = std::make_unique<VideoPageFollow>(
        [this](double seconds) -> std::optional<int> {
            if (const std::optional<qsizetype> index = m_cues->segmentIndex(seconds))
                return int(*index);
            return std::nullopt;
        },
        [this] { return m_cues->count(); });
    m_divider = std::make_unique<VideoPageDividerModel>(m_services.settings, video.cursors);
    m_relink = std::make_unique<VideoRelink>(
        VideoRelink::Services{
            m_services.dialogs,
            video.media,
            video.files,
            video.bookmarks,
            m_services.state,
            VideoRelink::Player{[this] { m_player->unload(); }, [this](const QUrl& url) { m_player->load(url); },
                                [this](double seconds) { m_player->seek(seconds); },
                                [this] { m_follow->clearActiveSegment(); }},
            video.fetchAudioMetadata,
            [this](double duration) { m_cues->setVideoDuration(duration); },
        },
        m_note);
    connect(m_relink.get(), &VideoRelink::pageStateChanged, this, [this] {
        m_divider->setVideoAspectRatio(videoAspectRatio());
        const bool gainsVideo = !m_inlinePlayer && hasVideo();
        remakeInlinePlayer();
        // The relink button that had the keyboard is gone with the missing
        // video: the keyboard goes back to the page, for its playback keys.
        if (gainsVideo)
            focusVideoView();
        Q_EMIT videoChanged();
        presentErrorAlert();
    });
    // Told a turn later, outside the click or key that asked to play.
    connect(m_player.get(), &VideoPlayerController::playbackFailed, this,
            [this] { afterTurn([this] { m_relink->showError(VideoSubtitleEditTexts::kNoSoundOutput.text()); }); });
    if (m_host.makeSpeakerPane)
        m_speakerPane = m_host.makeSpeakerPane(*m_player);
    connect(m_cues.get(), &SubtitleCueListModel::loaded, this, &VideoSubtitleEditorViewModel::storeLoadedList);
    // A note's change is seen a turn later, when its other fields of the
    // same change have arrived too.
    connect(m_note.get(), &Message::fieldChanged, this, [this] { afterTurn([this] { noteChanged(); }); });
}

VideoSubtitleEditorViewModel::~VideoSubtitleEditorViewModel() {
    // A page dropped while shown ends like one that leaves the screen.
    if (m_isShown)
        handleDisappear();
    m_services.video.flusher.remove(flushKey());
    delete m_inlinePlayer;
}

bool VideoSubtitleEditorViewModel::isPresentedFullScreen() const {
    return m_fullScreen && m_fullScreen->isPresented();
}

int VideoSubtitleEditorViewModel::editingRow() const {
    if (!m_editingSegmentID)
        return -1;
    return int(m_cues->rowOf(*m_editingSegmentID).value_or(-1));
}

void VideoSubtitleEditorViewModel::setSubtitleDraft(const QString& draft) {
    if (!m_editingSegmentID || draft == m_subtitleDraft)
        return;
    m_subtitleDraft = draft;
    const std::optional<qsizetype> row = m_cues->rowOf(*m_editingSegmentID);
    ReplacedTextDraft::keepForForcedExit(m_services.video.flusher, flushKey(),
                                         {m_note->id(), OpenEditKind::videoSubtitleEdit, m_subtitleDraft},
                                         row ? m_cues->segments().at(*row).text : QString());
    Q_EMIT subtitleDraftChanged();
}

void VideoSubtitleEditorViewModel::focusVideoView() {
    setVideoViewFocused(true);
    Q_EMIT videoFocusRequested();
}

void VideoSubtitleEditorViewModel::setVideoViewFocused(bool focused) {
    if (focused == m_isVideoViewFocused)
        return;
    m_isVideoViewFocused = focused;
    Q_EMIT focusChanged();
}

// --- Showing and leaving ----------------------------------------------------------------

void VideoSubtitleEditorViewModel::handleAppear() {
    m_isShown = true;
    focusVideoView();
    if (m_host.draftCommitter) {
        QPointer<VideoSubtitleEditorViewModel> self(this);
        m_host.draftCommitter->commit = [self] {
            if (self)
                self->commitSubtitleDraft(EditCommitOccasion::flush);
        };
    }
    m_player->onTimeUpdate = [this](double seconds) { m_follow->updateActiveSegment(seconds); };
    applySoundEnd();
    openNoteVideo();
    loadSubtitleSegments();
}

void VideoSubtitleEditorViewModel::handleDisappear() {
    if (!m_isShown)
        return;
    m_isShown = false;
    if (m_host.draftCommitter)
        m_host.draftCommitter->commit = {};
    commitSubtitleDraft(EditCommitOccasion::leave);
    if (m_fullScreen)
        m_fullScreen->dismiss();
    m_player->onTimeUpdate = {};
    m_player->unload();
    // Only an access this page opened is ended: another holder's stays.
    if (const std::optional<QUrl> url = std::exchange(m_relink->pageState().accessedVideoURL, std::nullopt))
        stopAccessingOriginalVideo(*m_note, *url);
    remakeInlinePlayer();
    Q_EMIT videoChanged();
}

void VideoSubtitleEditorViewModel::retryVideoAccess() {
    // A relink opens the video itself once its write has answered; the note
    // holds the new reference before that, and may lose it again.
    if (m_isShown && !hasVideo() && !isRelinkingVideo())
        openNoteVideo();
}

// The note's video, when it can be reached, in the player with its shape
// loading; else the missing video stays.
void VideoSubtitleEditorViewModel::openNoteVideo() {
    const std::optional<QUrl> url = m_relink->startAccessingNoteVideo();
    if (!url)
        return;
    m_relink->pageState().accessedVideoURL = url;
    remakeInlinePlayer();
    Q_EMIT videoChanged();
    loadVideo();
}

// A note that gains its video shows it; a transcript committed anew (a
// re-transcription) replaces the list once no cue edit is open, so the list
// never shows, or saves back, cues of a transcript that is gone.
void VideoSubtitleEditorViewModel::noteChanged() {
    applySoundEnd();
    retryVideoAccess();
    if (m_isShown && !m_editingSegmentID && m_note->transcriptionCommitGeneration() != m_listGeneration)
        loadSubtitleSegments();
}

// The note's audio is the video's sound: where it ends, so does the note,
// and so does playback when the picture goes on past it.
void VideoSubtitleEditorViewModel::applySoundEnd() {
    m_player->setSoundEnd(m_note->cachedAudioDuration().value_or(std::numeric_limits<double>::quiet_NaN()));
}

void VideoSubtitleEditorViewModel::loadVideo() {
    if (const std::optional<QUrl>& url = accessedVideoURL())
        m_relink->loadVideoMetadata(*url);
}

void VideoSubtitleEditorViewModel::loadSubtitleSegments() {
    m_listGeneration = m_note->transcriptionCommitGeneration();
    const SubtitleCueListSource source{m_note->text(), m_note->timestampedText(),
                                       m_note->cachedAudioDuration().value_or(0), lacksFinalTranscript(*m_note)};
    m_cues->setVideoDuration(videoDuration());
    m_cues->load(source, m_services.video.pool);
    // Without timed text the list is stored at once; a parse ends in
    // storeLoadedList.
    if (!source.timestampedText) {
        m_isLoading = false;
        Q_EMIT cuesChanged();
    }
}

void VideoSubtitleEditorViewModel::storeLoadedList() {
    m_isLoading = false;
    Q_EMIT cuesChanged();
    m_search->recomputeTranscriptSearch(false);
    m_follow->updateActiveSegment(m_player->currentTime());
}

void VideoSubtitleEditorViewModel::remakeInlinePlayer() {
    const std::optional<QUrl> url = m_isShown ? accessedVideoURL() : std::nullopt;
    if (url == m_inlineURL && videoDuration() == m_inlineDuration && videoAspectRatio() == m_inlineAspectRatio &&
        (m_inlinePlayer != nullptr) == url.has_value())
        return;
    m_inlineURL = url;
    m_inlineDuration = videoDuration();
    m_inlineAspectRatio = videoAspectRatio();
    VideoPlayerViewModel* previous = std::exchange(m_inlinePlayer, nullptr);
    if (url) {
        const VideoPageServices& video = m_services.video;
        VideoPlayerViewInputs inputs{*url,
                                     videoDuration(),
                                     videoAspectRatio(),
                                     [this](double seconds) { return m_cues->subtitleText(seconds); },
                                     VideoPlayerDisplayMode::inline_,
                                     [this] { enterFullScreen(); }};
        m_inlinePlayer = new VideoPlayerViewModel(
            VideoPlayerViewServices{*m_player, video.subtitleSettings, m_services.timers, video.clock,
                                    m_services.announcer, video.cursors},
            std::move(inputs));
    }
    Q_EMIT inlinePlayerChanged();
    // The view that shows it may still be reading it this turn.
    if (previous)
        previous->deleteLater();
}

// --- Cues ----------------------------------------------------------------------------

void VideoSubtitleEditorViewModel::seekToSegment(int index) {
    if (index < 0 || index >= m_cues->count())
        return;
    m_follow->setFollowPaused(false);
    m_player->seek(m_cues->segments().at(index).startTime);
    if (!m_player->isPlaying() || m_player->isPaused())
        m_player->play();
}

void VideoSubtitleEditorViewModel::rowClicked(int index) {
    seekToSegment(index);
    m_search->closeTranscriptSearchIfBlank();
}

void VideoSubtitleEditorViewModel::beginEditingSegment(int index) {
    if (index < 0 || index >= m_cues->count())
        return;
    const EditableSubtitleSegment& segment = m_cues->segments().at(index);
    const auto requestScroll = [this](const QUuid& id) {
        // Asked again for the cue it already holds, the search's request
        // scrolls nothing; the open editor must still come back into view.
        if (m_search->requestedScrollSegmentID() == id) {
            if (const std::optional<qsizetype> row = m_cues->rowOf(id))
                Q_EMIT scrollToRowRequested(int(*row));
        } else {
            m_search->setRequestedScrollSegmentID(id);
        }
    };
    if (m_editingSegmentID && *m_editingSegmentID != segment.id) {
        requestScroll(*m_editingSegmentID);
        return;
    }
    m_player->pause();
    m_follow->setFollowPaused(true);
    const QUuid id = segment.id;
    setEditing(id, segment.text);
    requestScroll(id);
    // Quitting, closing the window or a local API read commit the open
    // edit first.
    QPointer<VideoSubtitleEditorViewModel> self(this);
    m_services.video.flusher.registerFlush(flushKey(), [self] {
        if (self)
            self->commitSubtitleDraft(EditCommitOccasion::flush);
    });
}

void VideoSubtitleEditorViewModel::endEditing() {
    if (m_editingSegmentID)
        m_follow->setFollowPaused(false);
    m_services.video.flusher.remove(flushKey());
    setEditing(std::nullopt, QString());
    if (m_isShown && m_note->transcriptionCommitGeneration() != m_listGeneration)
        loadSubtitleSegments();
}

void VideoSubtitleEditorViewModel::setEditing(const std::optional<QUuid>& id, const QString& draft) {
    const bool editingChanges = id != m_editingSegmentID;
    const bool draftChanges = draft != m_subtitleDraft;
    m_editingSegmentID = id;
    m_subtitleDraft = draft;
    if (editingChanges)
        Q_EMIT editingChanged();
    if (draftChanges)
        Q_EMIT subtitleDraftChanged();
}

bool VideoSubtitleEditorViewModel::commitSubtitleDraft(EditCommitOccasion occasion) {
    if (!m_editingSegmentID) {
        endEditing();
        return false;
    }
    const std::optional<qsizetype> row = m_cues->rowOf(*m_editingSegmentID);
    if (!row) {
        endEditing();
        return false;
    }
    const QString trimmed = m_subtitleDraft.trimmed();
    if (trimmed.isEmpty()) {
        endEditing();
        return false;
    }
    const QString previous = m_cues->segments().at(*row).text;
    m_cues->setSegmentText(*row, trimmed);
    const VideoSubtitleSaveResult result = saveEditedCues(
        VideoSubtitleSaveServices{m_services.state, m_services.video.commit, m_services.refusedSave,
                                  [this] { m_search->recomputeTranscriptSearch(true); }},
        VideoSubtitleSaveRequest{m_cues->segments(), m_cues->usesUntimedFallback(), m_note, m_listGeneration,
                                 m_subtitleDraft, previous, occasion});
    if (result.outcome == VideoSubtitleSaveResult::Outcome::refusedReplacedText) {
        // The list belongs to a transcript that is gone: it keeps its old
        // text and reloads once the editor closes.
        m_cues->setSegmentText(*row, previous);
        if (result.closeEditor)
            endEditing();
        return false;
    }
    m_listGeneration = result.transcriptionCommitGeneration;
    // The notes hold the cues already, and a quit's own save writes them
    // should it come first; the write's failure shows its alert on the
    // answer. Left to run: it never throws.
    if (result.outcome == VideoSubtitleSaveResult::Outcome::committed)
        storeEditedCues(QPointer<VirevidState>(&m_services.state), m_services.refusedSave.dialogs);
    // A paused video shows the new text at once.
    if (m_inlinePlayer)
        m_inlinePlayer->updateSubtitleText();
    endEditing();
    return true;
}

// --- Keys ----------------------------------------------------------------------------

bool VideoSubtitleEditorViewModel::playbackKeysBlocked() const {
    return m_editingSegmentID || (m_host.isRenamingSpeaker && m_host.isRenamingSpeaker()) ||
           (m_host.isSpeakerEditingEnabled && m_host.isSpeakerEditingEnabled());
}

bool VideoSubtitleEditorViewModel::handleKey(int key, int modifiers, bool isAutoRepeat) {
    const auto held = Qt::KeyboardModifiers(modifiers);
    if (key == Qt::Key_F && (held & Qt::ControlModifier)) {
        m_search->openTranscriptSearch();
        return true;
    }
    if (key == Qt::Key_Space)
        return !isAutoRepeat && handleSpaceKey();
    return handleArrowKey(key, modifiers);
}

bool VideoSubtitleEditorViewModel::handleSpaceKey() {
    if (playbackKeysBlocked())
        return false;
    m_player->togglePlayPause();
    return true;
}

bool VideoSubtitleEditorViewModel::handleArrowKey(int key, int modifiers) {
    if ((key != Qt::Key_Left && key != Qt::Key_Right) || playbackKeysBlocked())
        return false;
    const auto held = Qt::KeyboardModifiers(modifiers);
    // Ctrl stands for Command, Alt for Option and Super for Control.
    if (held & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const bool shifted = held & Qt::ShiftModifier;
    const double offset = key == Qt::Key_Left ? -(shifted ? kSkipBackShifted : kSkipBack)
                                              : (shifted ? kSkipForwardShifted : kSkipForward);
    m_player->skip(offset, videoDuration());
    return true;
}

// --- Video ---------------------------------------------------------------------------

void VideoSubtitleEditorViewModel::locateVideo() {
    m_relink->locateVideo();
}

void VideoSubtitleEditorViewModel::dismissError() {
    m_relink->pageState().showingError = false;
}

// The alert titled "Error" with its one OK button, while an error is to be
// shown; OK only closes it.
void VideoSubtitleEditorViewModel::presentErrorAlert() {
    if (!showingError() || m_isShowingErrorAlert)
        return;
    m_isShowingErrorAlert = true;
    AlertSpec alert;
    alert.title = VideoSubtitleEditTexts::kError.text();
    alert.message = errorMessage();
    alert.buttons = {VideoSubtitleEditTexts::kOK.text()};
    alert.style = AlertSpec::Style::warning;
    QPointer<VideoSubtitleEditorViewModel> self(this);
    m_services.dialogs.showAlert(alert, [self](int) {
        if (!self)
            return;
        self->m_isShowingErrorAlert = false;
        self->dismissError();
    });
}

void VideoSubtitleEditorViewModel::enterFullScreen() {
    const std::optional<QUrl> url = accessedVideoURL();
    if (!url || !m_fullScreen)
        return;
    commitSubtitleDraft(EditCommitOccasion::save);
    // The window's subtitles are the list as it is now: later edits reach
    // it when it opens again.
    QList<EditableSubtitleSegment> segments = m_cues->segments();
    SubtitlePlaybackChunkMap chunks = m_cues->playbackChunksBySegmentID();
    EditableSubtitleTimeline timeline = EditableSubtitleTimeline::build(segments);
    const VideoPageServices& video = m_services.video;
    VideoPlayerViewInputs inputs{
        *url,
        videoDuration(),
        videoAspectRatio(),
        [segments = std::move(segments), chunks = std::move(chunks), timeline = std::move(timeline)](double seconds) {
            return subtitleText(seconds, segments, timeline, chunks);
        },
        VideoPlayerDisplayMode::fullScreen,
        {}};
    QPointer<VideoFullScreenPresenting> presenter(m_fullScreen.get());
    auto content = std::make_unique<FullScreenVideoPlayerViewModel>(
        VideoPlayerViewServices{*m_player, video.subtitleSettings, m_services.timers, video.clock,
                                m_services.announcer, video.cursors},
        std::move(inputs), [presenter] {
            if (presenter)
                presenter->exitFullScreen();
        });
    m_fullScreen->present(std::move(content), fullScreenWindowTitle(m_note->originalFilename()));
}

QString VideoSubtitleEditorViewModel::fullScreenWindowTitle(const std::optional<QString>& originalFilename) {
    if (!originalFilename)
        return QString();
    const QString& name = *originalFilename;
    if (userPerceivedCharacterCount(name) <= 30)
        return name;
    // The extension is what follows the last full stop, unless the name
    // starts with it or ends with it.
    const qsizetype dot = name.lastIndexOf(u'.');
    const bool hasExtension = dot > 0 && dot < name.size() - 1;
    const QString stem = hasExtension ? name.left(dot) : name;
    const QString extension = hasExtension ? name.mid(dot + 1) : QString();
    if (userPerceivedCharacterCount(stem) <= 25)
        return name;
    QString title = leadingUserPerceivedCharacters(stem, 20).toString() + u"..."_s;
    if (!extension.isEmpty())
        title += u'.' + extension;
    return title;
}

// --- Texts ---------------------------------------------------------------------------

QString VideoSubtitleEditorViewModel::missingVideoTitle() {
    return VideoSubtitleEditTexts::kVideoNotFound.text();
}
QString VideoSubtitleEditorViewModel::missingVideoMessage() {
    return VideoSubtitleEditTexts::kVideoMayHaveMoved.text();
}
QString VideoSubtitleEditorViewModel::locateVideoLabel() {
    return VideoSubtitleEditTexts::kLocateVideo.text();
}
QString VideoSubtitleEditorViewModel::loadingText() {
    return VideoSubtitleEditTexts::kLoadingTranscript.text();
}
QString VideoSubtitleEditorViewModel::emptyText() {
    return VideoSubtitleEditTexts::kNoTranscript.text();
}

void VideoSubtitleEditorViewModel::afterTurn(std::function<void()> action) {
    QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
}

QString VideoSubtitleEditorViewModel::flushKey() const {
    return u"videoSubtitleEdit:"_s + m_note->id().toString(QUuid::WithoutBraces);
}
