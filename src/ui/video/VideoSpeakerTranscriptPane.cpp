#include "ui/video/VideoSpeakerTranscriptPane.h"

#include "core/Log.h"
#include "ui/detail/DetailPageSpeakers.h"
#include "ui/players/VideoPlayerController.h"
#include "ui/speakerview/SpeakerCountMenuItems.h"
#include "ui/speakerview/SpeakerSentenceEditor.h"
#include "ui/speakerview/SpeakerTranscriptViewModel.h"
#include "ui/speakerview/SpeakerUndoToastModifier.h"

using namespace Qt::Literals::StringLiterals;

VideoSpeakerTranscriptPane::VideoSpeakerTranscriptPane(DetailPageSpeakers& speakers, VideoPlayerController& player,
                                                       QObject* parent)
    : QObject(parent), m_player(player), m_rerunMenu(speakers.rerunMenu()) {
    DetailPageSpeakers::SpeakerView view = speakers.makeSpeakerView(QString::fromUtf16(kLogContext));
    m_undoToast = std::move(view.undoToast);
    m_rows = std::move(view.rows);
    m_rows->setHost({[this](double seconds) { m_player.seek(seconds); },
                     [this](const QString& chunkId) { followChunk(chunkId); }});
    m_rows->sentenceEditor()->setHost({[this] { return beginEdit(); }, {}, std::nullopt});
    m_rows->setFontSize(kFontSize);
    m_rows->setLineSpacing(kLineSpacing);
    m_rows->setAllowsTextEditing(false);
    m_rows->setShowsTranslation(false);
    // Only the video player moves these rows: the detail page's audio
    // playback feeds its own rows, never the pane's.
    connect(&m_player, &VideoPlayerController::currentTimeChanged, this, &VideoSpeakerTranscriptPane::feedPlayback);
    connect(&m_player, &VideoPlayerController::isPlayingChanged, this, &VideoSpeakerTranscriptPane::feedPlayback);
    connect(&m_player, &VideoPlayerController::isPausedChanged, this, &VideoSpeakerTranscriptPane::feedPlayback);
    feedPlayback();
}

VideoSpeakerTranscriptPane::~VideoSpeakerTranscriptPane() = default;

void VideoSpeakerTranscriptPane::setEditingEnabled(bool enabled) {
    m_rows->setEditingEnabled(enabled);
}

bool VideoSpeakerTranscriptPane::editsBlocked() const {
    return m_rows->editsBlocked();
}

void VideoSpeakerTranscriptPane::appeared() {
    m_undoToast->setUndo(std::nullopt);
    m_rows->appeared();
}

void VideoSpeakerTranscriptPane::disappeared() {
    m_rows->disappeared();
}

void VideoSpeakerTranscriptPane::feedPlayback() {
    m_rows->setCurrentTime(m_player.currentTime());
    m_rows->setPlaying(m_player.isPlaying() && !m_player.isPaused());
}

// A piece opens on a still picture; a paused video stays paused.
bool VideoSpeakerTranscriptPane::beginEdit() {
    if (m_player.isPlaying() && !m_player.isPaused())
        m_player.pause();
    return true;
}

void VideoSpeakerTranscriptPane::followChunk(const QString& chunkId) {
    logLine(u"Scrolling to speaker chunk: "_s + chunkId + u" (scrollTo, video)"_s);
    Q_EMIT scrollToChunkRequested(chunkId);
}
