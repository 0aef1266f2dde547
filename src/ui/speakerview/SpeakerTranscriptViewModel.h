#pragma once

#include "ui/speakerview/SpeakerTranscriptBlocks.h"
#include "ui/speakerview/SpeakerTranscriptChunking.h"

#include <QAbstractListModel>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Message;
class SpeakerAlignment;
class SpeakerMoves;
class SpeakerSentenceEditor;
class SpeakerChipEdits;
class TimerSource;

// A note read by speaker: one row per chunk of at most eight pieces of a
// speaker block, keyed by chunk id, with its time, the speaker's name on a
// block's first row, the text with the playing pieces marked and the stored
// translation of the row. Never writes the note: plays, follow requests and
// edits go to the host. Rebuilds from the note a turn after what the rows
// are built from changes, once per turn. GUI thread. Design notes: docs/design/speaker-view.md.
class SpeakerTranscriptViewModel final : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the page that shows the note")
    Q_PROPERTY(int count READ count NOTIFY rowsChanged)
    Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY fontChanged)
    Q_PROPERTY(double lineSpacing READ lineSpacing WRITE setLineSpacing NOTIFY fontChanged)
    Q_PROPERTY(double currentTime READ currentTime WRITE setCurrentTime NOTIFY playbackChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying WRITE setPlaying NOTIFY playbackChanged)
    Q_PROPERTY(bool isEditingEnabled READ isEditingEnabled WRITE setEditingEnabled NOTIFY editingChanged)
    Q_PROPERTY(bool allowsTextEditing READ allowsTextEditing WRITE setAllowsTextEditing NOTIFY editingChanged)
    Q_PROPERTY(bool showsTranslation READ showsTranslation WRITE setShowsTranslation NOTIFY translationChanged)
    Q_PROPERTY(bool editsBlocked READ editsBlocked WRITE setEditsBlocked NOTIFY editingChanged)
    // The time buttons' width: 60 once the last block starts at 1:00:00 or
    // later, else 44.
    Q_PROPERTY(int timeColumnWidth READ timeColumnWidth NOTIFY rowsChanged)
    // The blocks' speakers, in order of first appearance, without the
    // uncertain remote speech; the chip bar shows while there are any.
    Q_PROPERTY(QStringList chipSpeakerIDs READ chipSpeakerIDs NOTIFY rowsChanged)
    // A row's time plays (the host gave somewhere to play).
    Q_PROPERTY(bool canPlay READ canPlay NOTIFY hostChanged)
    Q_PROPERTY(QString playFromTimestampHelp READ playFromTimestampHelp CONSTANT)
    // The sentence editor and the moves to another speaker.
    Q_PROPERTY(SpeakerSentenceEditor* sentenceEditor READ sentenceEditor CONSTANT)
    Q_PROPERTY(SpeakerMoves* moves READ speakerMoves CONSTANT)
    Q_MOC_INCLUDE("ui/speakerview/SpeakerMoves.h")
    Q_MOC_INCLUDE("ui/speakerview/SpeakerSentenceEditor.h")
    // Renames, merges and assignments started from chips and name tags.
    Q_PROPERTY(SpeakerChipEdits* chipEdits READ chipEdits CONSTANT)
    Q_MOC_INCLUDE("ui/speakerview/SpeakerChipEdits.h")
public:
    enum Role {
        ChunkIdRole = Qt::UserRole + 1,
        BlockIdRole,
        ChunkIndexRole,
        IsFirstBlockRole,
        IsEditingBlockRole,
        TopPaddingRole,
        ShowsHeaderRole,
        SpeakerIdRole,
        SpeakerNameRole,
        // The palette entry, -1 for the secondary text colour, -2 for the
        // accent (the local user).
        SpeakerColorIndexRole,
        IsUncertainRemoteRole,
        StartTimeRole,
        TimeTextRole,
        TimeAccessibleNameRole,
        TextRole,
        // {start, end, address} per piece, in user-perceived characters.
        LinksRole,
        // {start, end} of the playing pieces, or an empty map.
        PlaybackRangeRole,
        // Empty while translations are hidden or the row has none.
        TranslationRole,
    };
    Q_ENUM(Role)

    struct Services {
        const SpeakerAlignment& alignment;
        // The chip edits' popover fallbacks; the application's timers when
        // none is given.
        TimerSource* timers = nullptr;
    };
    // Where plays, scrolls and requests go; each may be absent.
    struct Host {
        std::function<void(double seconds)> onSegmentTap;
        std::function<void(const QString& chunkId)> onFollowChunk;
    };

    SpeakerTranscriptViewModel(Services services, std::shared_ptr<Message> note, QObject* parent = nullptr);
    ~SpeakerTranscriptViewModel() override;

    void setHost(Host host);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    double fontSize() const { return m_fontSize; }
    void setFontSize(double size);
    double lineSpacing() const { return m_lineSpacing; }
    void setLineSpacing(double spacing);
    double currentTime() const { return m_currentTime; }
    void setCurrentTime(double seconds);
    bool isPlaying() const { return m_isPlaying; }
    void setPlaying(bool playing);
    bool isEditingEnabled() const { return m_isEditingEnabled; }
    void setEditingEnabled(bool enabled);
    bool allowsTextEditing() const { return m_allowsTextEditing; }
    void setAllowsTextEditing(bool allows);
    bool showsTranslation() const { return m_showsTranslation; }
    void setShowsTranslation(bool shows);
    bool editsBlocked() const { return m_editsBlocked; }
    void setEditsBlocked(bool blocked);
    int timeColumnWidth() const;
    QStringList chipSpeakerIDs() const;
    bool canPlay() const { return bool(m_host.onSegmentTap); }
    SpeakerChipEdits* chipEdits() const { return m_chipEdits.get(); }
    static QString playFromTimestampHelp();

    // The view state the rows are drawn from.
    const QList<DiarizationManagerSpeakerBlock>& blocks() const { return m_blocks; }
    // Every block's pieces, in order.
    QList<DiarizationManagerAlignedSegment> allPieces() const;
    const QHash<QString, int>& ordinals() const { return m_ordinals; }
    bool showsMe() const { return m_showsMe; }
    const QHash<QString, QString>& translationByChunkID() const { return m_translationByChunkID; }
    const std::optional<QString>& followTargetChunkID() const { return m_followTargetChunkID; }
    std::optional<QString> playingChunkID() const;
    const QList<SpeakerChunkRow>& rows() const { return m_rows; }
    // The piece whose editor is open: its block becomes one row and the
    // blocks are not rebuilt until it closes.
    const std::optional<qint64>& editingSegmentID() const { return m_editingSegmentID; }
    void setEditingSegmentID(std::optional<qint64> segmentId);
    // The blocks from the note now (nothing while an editor is open).
    void rebuildBlocks();
    SpeakerSentenceEditor* sentenceEditor() const { return m_sentenceEditor.get(); }
    SpeakerMoves* speakerMoves() const { return m_moves.get(); }

    // The row of that chunk, -1 for none: the host's follow scrolls there.
    Q_INVOKABLE int rowIndex(const QString& chunkId) const;
    // The row's time button.
    Q_INVOKABLE void playRow(int row);
    // A link of the row's text: a piece of the row's block opens for
    // editing while editing is on, else plays from its start; anything else
    // is dropped.
    Q_INVOKABLE void activateLink(int row, const QString& address);
    // The view shows and goes.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void disappeared();

Q_SIGNALS:
    void rowsChanged();
    void fontChanged();
    void playbackChanged();
    void editingChanged();
    void translationChanged();
    void hostChanged();
    // Hooks for the rename and the remote assignment, which hosts connect
    // as they come: a block's name tag pressed, an uncertain remote block's
    // button pressed.
    void speakerNameActivated(qint64 blockId);
    void uncertainRemoteBlockActivated(qint64 blockId);

private:
    struct RowView {
        SpeakerChunkText text;
        std::optional<CharacterRange> playing;
    };

    void noteFieldChanged(int field);
    void scheduleRebuild();
    void refreshTranslationMap();
    void rebuildRows();
    // `m_rowById` from `m_rows`.
    void indexRows();
    void updatePlayback();
    void followPlayingChunk(const std::optional<QString>& chunkId);
    void relabel();
    // On the next turn of the GUI thread, dropped when the model has gone.
    void afterTurn(std::function<void()> action);
    // Plays from there on the next turn, as a tap does.
    void tapAfterTurn(double seconds);
    QString speakerLabel(const std::optional<QString>& speakerId) const;

    Services m_services;
    std::shared_ptr<Message> m_note;
    Host m_host;

    double m_fontSize = 16;
    double m_lineSpacing = 7;
    double m_currentTime = 0;
    bool m_isPlaying = false;
    bool m_isEditingEnabled = false;
    bool m_allowsTextEditing = true;
    bool m_showsTranslation = false;
    bool m_editsBlocked = false;
    bool m_isShown = false;

    QList<DiarizationManagerSpeakerBlock> m_blocks;
    QHash<QString, int> m_ordinals;
    bool m_showsMe = false;
    QHash<QString, QString> m_translationByChunkID;
    std::optional<qint64> m_editingSegmentID;
    std::optional<QString> m_followTargetChunkID;
    std::optional<QString> m_lastPlayingChunkID;

    QList<SpeakerChunkRow> m_rows;
    std::vector<RowView> m_rowViews;
    QHash<QString, int> m_rowById;

    SpeakerRebuildIdentity m_seenIdentity;
    // What the blocks were last built from: a change that lands while an
    // editor holds the rows is caught up when it closes.
    std::optional<SpeakerRebuildIdentity> m_builtIdentity;

    std::unique_ptr<SpeakerSentenceEditor> m_sentenceEditor;
    std::unique_ptr<SpeakerMoves> m_moves;
    std::unique_ptr<SpeakerChipEdits> m_chipEdits;
};
