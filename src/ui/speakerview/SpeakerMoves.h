#pragma once

#include "library/projection/DiarizationManagerAlignedSegment.h"
#include "library/record/SpeakerTurn.h"
#include "speakers/alignment/DiarizationManagerSpeakerBlock.h"
#include "ui/speakerview/SpeakerEditUndo.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class Message;
class SpeakerTranscriptViewModel;
struct SpeakerEditUndo;

// One speaker a move can go to: its label, checked when every moved piece
// has that speaker already (still selectable).
struct SpeakerMoveMenuItem {
    QString speakerId;
    QString title;
    bool isChecked = false;

    bool operator==(const SpeakerMoveMenuItem&) const = default;
};

// The note's speakers in order of their first turn (by start time, stable),
// each once; the local user and the uncertain remote speech included.
QStringList speakerCandidates(const std::optional<QList<SpeakerTurn>>& turns);

// The rebuilt pieces of the moved pieces' keys, in the order the keys first
// appear among them; none when a key is gone or now covers another number
// of pieces.
std::optional<QList<DiarizationManagerAlignedSegment>>
resolveMovedSegments(const QList<DiarizationManagerAlignedSegment>& moved,
                     const QList<DiarizationManagerAlignedSegment>& rebuilt);

// The speaker of the block `offset` places from the block with that id,
// when it has one that differs from the block's own.
std::optional<QString> neighbourSpeakerID(const QList<DiarizationManagerSpeakerBlock>& blocks, qint64 blockId,
                                          int offset);

// The speaker view's moves of a block or a sentence to another speaker:
// the block actions menu, the open sentence's move menu and the uncertain
// remote assignment all end in `moveSegmentsToSpeaker`, which ends an open
// editor first, hands the pieces to the host, gives the host the undo
// record of a move that changed the note, and rebuilds the rows. The note
// is never written here. Owned by its view model. GUI thread.
class SpeakerMoves final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the speaker view")
    // Changes whenever what the menus offer may have changed.
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(QString moreActionsTitle READ moreActionsTitle CONSTANT)
    Q_PROPERTY(QString moveBlockTitle READ moveBlockTitle CONSTANT)
    Q_PROPERTY(QString mergePreviousTitle READ mergePreviousTitle CONSTANT)
    Q_PROPERTY(QString mergeNextTitle READ mergeNextTitle CONSTANT)
    Q_PROPERTY(QString moveSentenceTitle READ moveSentenceTitle CONSTANT)
public:
    struct Host {
        // Applies the move (the note holds it when the call returns) and
        // awaits its save; true when saved.
        std::function<QCoro::Task<bool>(const QList<DiarizationManagerAlignedSegment>& pieces,
                                        const QString& targetSpeakerId)>
            onRelabel;
        std::function<void(const SpeakerEditUndo&)> onSpeakerEditUndoable;
    };

    SpeakerMoves(SpeakerTranscriptViewModel& view, std::shared_ptr<Message> note, QObject* parent = nullptr);
    ~SpeakerMoves() override;

    void setHost(Host host);

    bool canMoveSegments(const QList<DiarizationManagerAlignedSegment>& pieces) const;
    QList<SpeakerMoveMenuItem> moveMenuItems(const QList<DiarizationManagerAlignedSegment>& pieces) const;
    void moveSegmentsToSpeaker(QList<DiarizationManagerAlignedSegment> pieces, const QString& targetSpeakerId);

    // The block actions menu, by block id; items as {speakerId, title,
    // isChecked}; a neighbour's speaker id, empty for none.
    Q_INVOKABLE bool canMoveBlock(int blockId) const;
    Q_INVOKABLE QVariantList blockMoveItems(int blockId) const;
    Q_INVOKABLE QString neighbourSpeaker(int blockId, int offset) const;
    Q_INVOKABLE void moveBlock(int blockId, const QString& speakerId);
    Q_INVOKABLE void mergeWithNeighbour(int blockId, int offset);
    // The open sentence's move menu.
    Q_INVOKABLE bool canMoveSentence() const;
    Q_INVOKABLE QVariantList sentenceMoveItems() const;
    Q_INVOKABLE void moveSentence(const QString& speakerId);
    // A menu's pick, run on the next turn: the move rebuilds the rows, the
    // menu's own row among them, whose handler must have returned by then.
    Q_INVOKABLE void pickBlockMove(int blockId, const QString& speakerId);
    Q_INVOKABLE void pickMerge(int blockId, int offset);
    Q_INVOKABLE void pickSentenceMove(const QString& speakerId);

    int revision() const { return m_revision; }
    static QString moreActionsTitle();
    static QString moveBlockTitle();
    static QString mergePreviousTitle();
    static QString mergeNextTitle();
    static QString moveSentenceTitle();

Q_SIGNALS:
    void changed();

private:
    QList<DiarizationManagerAlignedSegment> blockPieces(qint64 blockId) const;
    QList<DiarizationManagerAlignedSegment> openPiece() const;
    QVariantList menuValue(const QList<DiarizationManagerAlignedSegment>& pieces) const;
    void logForNote(const QString& prefix) const;
    // Hands the undo on, closes the sentence editor and rebuilds the blocks
    // once the move's save answered.
    static QCoro::Task<> moveOnceSaved(QPointer<SpeakerMoves> self, QCoro::Task<SpeakerEditUndo::Recording> recording);
    void bump();

    SpeakerTranscriptViewModel& m_view;
    std::shared_ptr<Message> m_note;
    Host m_host;
    int m_revision = 0;
};
