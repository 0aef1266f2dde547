#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class DetailPageSpeakers;
class SpeakerRerunMenu;
class SpeakerTranscriptViewModel;
class SpeakerUndoToastModifier;
class VideoPlayerController;

// The video page's speaker pane: the note read by speaker in the place of
// the cue list, played through the page's video player. The player's
// position and playing state mark the rows, a row's time seeks the video
// and opening a piece pauses a playing video; the page edits no text here,
// so a piece opens for a move alone. Renames, merges and moves are the
// detail page's speaker part's, each saved edit offered on the pane's own
// undo toast. Made by the video page, which lets it go before the detail
// page. GUI thread.
class VideoSpeakerTranscriptPane final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the video page")
    Q_PROPERTY(SpeakerTranscriptViewModel* rows READ rows CONSTANT)
    Q_PROPERTY(SpeakerUndoToastModifier* undoToast READ undoToast CONSTANT)
    // The speaker view's "Not right?" link, as the detail page offers it.
    Q_PROPERTY(SpeakerRerunMenu* rerunMenu READ rerunMenu CONSTANT)
    Q_MOC_INCLUDE("ui/speakerview/SpeakerCountMenuItems.h")
    Q_MOC_INCLUDE("ui/speakerview/SpeakerTranscriptViewModel.h")
    Q_MOC_INCLUDE("ui/speakerview/SpeakerUndoToastModifier.h")
public:
    static constexpr double kFontSize = 15;
    static constexpr double kLineSpacing = 6;
    // Names the pane in the undo's log line.
    static constexpr const char16_t* kLogContext = u"video";

    VideoSpeakerTranscriptPane(DetailPageSpeakers& speakers, VideoPlayerController& player,
                               QObject* parent = nullptr);
    ~VideoSpeakerTranscriptPane() override;

    SpeakerTranscriptViewModel* rows() const { return m_rows.get(); }
    SpeakerUndoToastModifier* undoToast() const { return m_undoToast.get(); }
    SpeakerRerunMenu* rerunMenu() const { return m_rerunMenu; }
    // The page's edit mode: speaker edits are offered while it is on.
    void setEditingEnabled(bool enabled);
    bool editsBlocked() const;

    // The pane comes on screen (with no undo offered yet) and leaves it.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void disappeared();

Q_SIGNALS:
    // Following asks for that chunk's row in the middle of the pane.
    void scrollToChunkRequested(const QString& chunkId);

private:
    void feedPlayback();
    bool beginEdit();
    void followChunk(const QString& chunkId);

    VideoPlayerController& m_player;
    SpeakerRerunMenu* m_rerunMenu;
    // Declared before the rows, whose edits hand their records to it.
    std::unique_ptr<SpeakerUndoToastModifier> m_undoToast;
    std::unique_ptr<SpeakerTranscriptViewModel> m_rows;
};
