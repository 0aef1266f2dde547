#pragma once

#include "core/Clock.h"
#include "library/projection/DiarizationManagerAlignedSegment.h"
#include "speakers/alignment/DiarizationManagerSpeakerBlock.h"
#include "ui/speakerview/PopoverDismissThenAct.h"
#include "ui/speakerview/SpeakerEditUndo.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class Message;
class SpeakerTranscriptViewModel;

// The speaker edits a user starts from the speaker view's chips and name
// tags: the rename popover (a typed name that is another speaker's label
// merges into that speaker instead), its "Same person as" list, and the
// popover that hands a block of uncertain remote speech to a known speaker.
// Merges and assignments run only once their popover has closed. Every
// saved edit that changed the note goes to the host as an undo record; a
// refused or failed save keeps the popover open and records nothing.
// Reads the rows' blocks and numbering from the view it belongs to; never
// writes the note itself. GUI thread.
class SpeakerChipEdits final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with the speaker view")
    // Changes whenever a label, a chip or an availability may have: bindings
    // that call the functions below read it first.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(bool canRename READ canRename NOTIFY revisionChanged)
    // The chip whose popover is open, "" for none.
    Q_PROPERTY(QString renamingChipSpeakerID READ renamingChipSpeakerIDText NOTIFY renameChanged)
    // The block whose name tag's popover is open, -1 for none.
    Q_PROPERTY(int renamingBlockID READ renamingBlockIDValue NOTIFY renameChanged)
    Q_PROPERTY(bool isRenaming READ isRenaming NOTIFY renameChanged)
    // The speaker the open rename popover is for ("" for none): its blocks
    // are tinted.
    Q_PROPERTY(QString highlightedSpeakerID READ highlightedSpeakerID NOTIFY renameChanged)
    Q_PROPERTY(QString renameBuffer READ renameBuffer WRITE setRenameBuffer NOTIFY renameBufferChanged)
    // The uncertain remote block whose assignment popover is open, -1 for none.
    Q_PROPERTY(int assigningOthersBlockID READ assigningOthersBlockIDValue NOTIFY assignmentChanged)
    Q_PROPERTY(PopoverDismissThenAct* renameMerge READ renameMerge CONSTANT)
    Q_PROPERTY(PopoverDismissThenAct* othersAssignment READ othersAssignment CONSTANT)
    Q_PROPERTY(QString renameHelp READ renameHelp CONSTANT)
    Q_PROPERTY(QString othersHelp READ othersHelp CONSTANT)
    Q_PROPERTY(QString renameTitle READ renameTitle CONSTANT)
    Q_PROPERTY(QString mergeHeading READ mergeHeading CONSTANT)
    Q_PROPERTY(QString moveBlockText READ moveBlockText CONSTANT)
    Q_PROPERTY(QString cancelTitle READ cancelTitle CONSTANT)
    Q_PROPERTY(QString saveTitle READ saveTitle CONSTANT)
public:
    struct Services {
        TimerSource& timers;
        // The system's beep of a refused rename.
        std::function<void()> beep;
    };
    // The host page's edits of the note, each saving it; each may be absent.
    // The note holds the edit when one returns; its task answers once the
    // save has.
    struct Host {
        // Speaker id, name (empty removes the stored name).
        std::function<QCoro::Task<bool>(const QString&, const QString&)> onRename;
        // Speaker merged, speaker merged into.
        std::function<QCoro::Task<bool>(const QString&, const QString&)> onMergeSpeaker;
        // Pieces as the view showed them, target speaker.
        std::function<QCoro::Task<bool>(const QList<DiarizationManagerAlignedSegment>&, const QString&)> onRelabel;
        std::function<void(const SpeakerEditUndo&)> onSpeakerEditUndoable;
    };

    enum class MergeRequest { busy, editStillOpen, nothingToMerge, scheduled };
    struct MergeOutcome {
        enum class Case { merged, nothingToMerge, editStillOpen, persistFailed };
        Case result = Case::nothingToMerge;
        int pieceCount = 0;
        bool operator==(const MergeOutcome&) const = default;
    };

    SpeakerChipEdits(Services services, SpeakerTranscriptViewModel& view, std::shared_ptr<Message> note,
                     QObject* parent = nullptr);
    ~SpeakerChipEdits() override;

    void setHost(Host host);

    int revision() const { return m_revision; }
    bool canRename() const;
    const std::optional<QString>& renamingChipSpeakerID() const { return m_renamingChipSpeakerID; }
    QString renamingChipSpeakerIDText() const { return m_renamingChipSpeakerID.value_or(QString()); }
    const std::optional<qint64>& renamingBlockID() const { return m_renamingBlockID; }
    int renamingBlockIDValue() const { return int(m_renamingBlockID.value_or(-1)); }
    bool isRenaming() const { return m_renamingChipSpeakerID || m_renamingBlockID; }
    QString highlightedSpeakerID() const;
    QString renameBuffer() const { return m_renameBuffer; }
    void setRenameBuffer(const QString& text);
    const std::optional<qint64>& assigningOthersBlockID() const { return m_assigningOthersBlockID; }
    int assigningOthersBlockIDValue() const { return int(m_assigningOthersBlockID.value_or(-1)); }
    PopoverDismissThenAct* renameMerge() { return &m_renameMerge; }
    PopoverDismissThenAct* othersAssignment() { return &m_othersAssignment; }
    static QString renameHelp();
    static QString othersHelp();
    static QString renameTitle();
    static QString mergeHeading();
    static QString moveBlockText();
    static QString cancelTitle();
    static QString saveTitle();

    // What chips, tags and popover rows show of a speaker.
    Q_INVOKABLE QString speakerLabel(const QString& speakerId) const;
    // The label without the user's names: the name field's placeholder.
    Q_INVOKABLE QString defaultLabel(const QString& speakerId) const;
    Q_INVOKABLE int speakerColorIndex(const QString& speakerId) const;

    // Rename (chip or block name tag). Save and Return commit for the
    // popover's speaker; Escape and Cancel close without saving, and so
    // does the system's dismissal.
    Q_INVOKABLE void beginChipRename(const QString& speakerId);
    Q_INVOKABLE void beginBlockRename(qint64 blockId);
    Q_INVOKABLE void cancelRename();
    Q_INVOKABLE void commitRename(const QString& speakerId);
    Q_INVOKABLE void chooseMergeTarget(const QString& speakerId, const QString& targetId);
    Q_INVOKABLE bool canMergeSpeaker(const QString& speakerId) const;
    Q_INVOKABLE QStringList mergeCandidates(const QString& speakerId) const;
    QList<DiarizationManagerAlignedSegment> segmentsOfSpeaker(const QString& speakerId) const;
    MergeRequest requestSpeakerMerge(const QString& speakerId, const QString& targetId);
    // The merge's save is awaited; the undo is handed on and the blocks
    // rebuilt once it answered.
    QCoro::Task<MergeOutcome> performSpeakerMerge(const QString& speakerId, const QString& targetId);

    // Uncertain remote speech: whether the block's header is the assignment
    // button (else the ordinary name tag), whether it can be used now, the
    // speakers offered, and the picks.
    Q_INVOKABLE bool showsAssignButton(qint64 blockId) const;
    Q_INVOKABLE bool canAssignBlock(qint64 blockId) const;
    Q_INVOKABLE QStringList assignableSpeakerIDs() const;
    Q_INVOKABLE void beginUncertainAssignment(qint64 blockId);
    Q_INVOKABLE void dismissAssignment();
    Q_INVOKABLE void assignUncertainBlock(qint64 blockId, const QString& targetId);
    // The screen reader's name of a block's name tag or assignment button:
    // the speaker's label and the block's time.
    Q_INVOKABLE QString blockHeaderAccessibleName(qint64 blockId) const;

Q_SIGNALS:
    void revisionChanged();
    void renameChanged();
    void renameBufferChanged();
    void assignmentChanged();

private:
    bool canMoveSegments(const QList<DiarizationManagerAlignedSegment>& pieces) const;
    const DiarizationManagerSpeakerBlock* blockById(qint64 blockId) const;
    void closeRenamePopovers();
    void setRenameState(std::optional<QString> chip, std::optional<qint64> block);
    void setAssigning(std::optional<qint64> blockId);
    // Ends an open sentence edit; true when none is open afterwards.
    bool endOpenTextEdit();
    void handOn(const std::optional<SpeakerEditUndo>& undo);
    static QCoro::Task<> renameOnceSaved(QPointer<SpeakerChipEdits> self, QCoro::Task<SpeakerEditUndo::Recording> recording);
    static QCoro::Task<MergeOutcome> mergeOnceSaved(QPointer<SpeakerChipEdits> self, QString speakerId,
                                                    QString targetId);
    void bump();
    void editsBlockedChanged();
    QString noteIdText() const;

    Services m_services;
    SpeakerTranscriptViewModel& m_view;
    std::shared_ptr<Message> m_note;
    Host m_host;
    int m_revision = 0;
    std::optional<QString> m_renamingChipSpeakerID;
    std::optional<qint64> m_renamingBlockID;
    QString m_renameBuffer;
    std::optional<qint64> m_assigningOthersBlockID;
    PopoverDismissThenAct m_renameMerge;
    PopoverDismissThenAct m_othersAssignment;
};
