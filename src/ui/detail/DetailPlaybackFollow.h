#pragma once

#include "core/Clock.h"
#include "ui/detail/PlaybackHighlight.h"

#include <QObject>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class DetailedTranscriptionViewModel;
class DetailParagraphListModel;
class DetailParagraphSearchModel;

// While a note plays on its page: the playing paragraph and the playing
// characters in it, worked out on the turn after each new position, handed
// to the rows, and the list kept centred on that paragraph (following).
// A hand scroll (the page's wheel handler) pauses following; the
// back-to-current pill then shows, pointing at the playing paragraph, and
// takes the list back. The speaker view, once it exists, reports its
// playing chunk through followSpeakerChunk and scrolls on
// scrollToSpeakerChunk. Every scroll is asked for on a later turn and
// re-checks what it scrolls to then. GUI thread; owned by the page.
class DetailPlaybackFollow final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the playing highlight and follow of a note's page")
    // The playing paragraph's id, -1 for none.
    Q_PROPERTY(int currentParagraphId READ currentParagraphIdOrNone NOTIFY highlightChanged)
    Q_PROPERTY(bool showsBackToCurrent READ showsBackToCurrent NOTIFY pillChanged)
    // The pill's distance from the edge it stands at: the top while it
    // points up, else the bottom, clear of the floating player.
    Q_PROPERTY(double pillTopPadding READ pillTopPadding CONSTANT)
    Q_PROPERTY(double pillBottomPadding READ pillBottomPadding NOTIFY pillChanged)
    // The floating player shows (it hides itself after a while).
    Q_PROPERTY(bool isPlayerVisible READ isPlayerVisible WRITE setPlayerVisible NOTIFY pillChanged)
    // Where the transcript's scroll area lies, in the window's coordinates.
    Q_PROPERTY(QRectF transcriptScrollFrame READ transcriptScrollFrame WRITE setTranscriptScrollFrame NOTIFY
                   transcriptScrollFrameChanged)
public:
    static constexpr double kPillTopPadding = 12;
    static constexpr double kPillBottomPadding = 20;
    static constexpr double kPillBottomPaddingOverPlayer = 84;

    DetailPlaybackFollow(DetailedTranscriptionViewModel& page, TimerSource& timers, DetailParagraphListModel& paragraphs,
                         DetailParagraphSearchModel& shown, QObject* parent = nullptr);
    ~DetailPlaybackFollow() override;

    const std::optional<int>& currentParagraphIndex() const { return m_highlight.paragraphId; }
    const std::optional<CharacterRange>& currentHighlightRange() const { return m_highlight.range; }
    int currentParagraphIdOrNone() const { return m_highlight.paragraphId.value_or(-1); }
    const std::optional<QString>& lastFollowChunkID() const { return m_lastFollowChunkID; }

    bool showsBackToCurrent() const;
    static double pillTopPadding() { return kPillTopPadding; }
    double pillBottomPadding() const;
    bool isPlayerVisible() const { return m_isPlayerVisible; }
    void setPlayerVisible(bool visible);
    const QRectF& transcriptScrollFrame() const { return m_transcriptScrollFrame; }
    void setTranscriptScrollFrame(const QRectF& frame);

    // The highlight for that position, written only where it changed; a
    // new paragraph is followed.
    void updateHighlight(double seconds);
    // The speaker view's playing chunk.
    Q_INVOKABLE void followSpeakerChunk(const QString& chunkId);
    // The pill: following resumes and the list goes back to the playing
    // paragraph (or chunk).
    Q_INVOKABLE void scrollBackToCurrent();
    // The playing paragraph's row reports where it is, in the window's
    // coordinates, whenever that changes; with following paused the pill
    // points at it.
    Q_INVOKABLE void playingRowMoved(const QRectF& rowFrame);

Q_SIGNALS:
    void highlightChanged();
    void pillChanged();
    void transcriptScrollFrameChanged();
    // Centre the row of the shown (searched) list there, without animation.
    void scrollToRow(int row);
    // Centre the speaker view on that chunk, without animation.
    void scrollToSpeakerChunk(const QString& chunkId);

private:
    bool speakerViewShown() const;
    void playbackChanged();
    void pillInputsChanged();
    void scheduleHighlightCheck(double seconds);
    void followParagraph(int paragraphId);
    // The row of that paragraph in the shown list; -1 when the search hides
    // it or no row has it.
    int shownRow(int paragraphId) const;

    DetailedTranscriptionViewModel& m_page;
    TimerSource& m_timers;
    DetailParagraphListModel& m_paragraphs;
    DetailParagraphSearchModel& m_shown;
    PlaybackHighlight m_highlight;
    std::optional<QString> m_lastFollowChunkID;
    QRectF m_transcriptScrollFrame;
    bool m_isPlayerVisible = true;
    // What the page's playback said last: a new position or a stop asks for
    // a highlight check.
    double m_seenTime = 0;
    bool m_seenPlaying = false;
    // The pill as the view last heard of it.
    bool m_showedPill = false;
    double m_pillBottomPadding = kPillBottomPadding;
    std::unique_ptr<TimerSource::Timer> m_highlightCheck;
    std::unique_ptr<TimerSource::Timer> m_followScroll;
    std::unique_ptr<TimerSource::Timer> m_backScroll;
};
