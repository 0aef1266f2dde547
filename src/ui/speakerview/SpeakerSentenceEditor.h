#pragma once

#include "text/CharacterRange.h"
#include "ui/detail/ReplacedTextDraft.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class Message;
class SpeakerTranscriptViewModel;

// The speaker view's one sentence editor. A piece opens where it lies in the
// note's text and in its timed lines, and only when both places still hold
// the same words; the editor keeps what it cut from each and never saves
// into a note whose text or timed lines changed meanwhile: such a save is
// refused and the draft kept (with an alert), put on the clipboard, or
// dropped when it says nothing new. A save that the host could not store
// as the view goes or is flushed ends the same way, so a changed draft is
// never lost with the editor. While a text editor is open the app-wide
// registry of open edits holds its flush under "speakerSegmentEdit".
// Select-only (no text editing) shows the piece for a move alone. Owned by
// its view model. GUI thread.
class SpeakerSentenceEditor final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the speaker view")
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY editorChanged)
    Q_PROPERTY(bool isTextEditing READ isTextEditing NOTIFY editorChanged)
    // The open piece's id, -1 while closed.
    Q_PROPERTY(int segmentId READ segmentIdValue NOTIFY editorChanged)
    Q_PROPERTY(QString editBuffer READ editBuffer WRITE setEditBuffer NOTIFY editBufferChanged)
    // The open piece's block around it: the pieces before and after, with
    // their links, as the rows show text.
    Q_PROPERTY(QString beforeText READ beforeText NOTIFY editorChanged)
    Q_PROPERTY(QVariantList beforeLinks READ beforeLinks NOTIFY editorChanged)
    Q_PROPERTY(QString afterText READ afterText NOTIFY editorChanged)
    Q_PROPERTY(QVariantList afterLinks READ afterLinks NOTIFY editorChanged)
    // "Save" while the text is edited, "Done" in select-only mode.
    Q_PROPERTY(QString finishTitle READ finishTitle NOTIFY editorChanged)
    Q_PROPERTY(QString cancelTitle READ cancelTitle CONSTANT)
public:
    static constexpr const char16_t* kFlushKey = u"speakerSegmentEdit";

    struct Host {
        // Asked before an editor opens; false opens nothing.
        std::function<bool()> onBeginEdit;
        // Replaces the ranges of the note's text and of its timed lines with
        // the new text and saves; true when saved.
        std::function<bool(CharacterRange textRange, CharacterRange timedRange, const QString& text)> onEdit;
        // The alert, clipboard, toast and announcer of a refused save.
        std::optional<ReplacedTextDraft::RefusedSaveServices> refusedSave;
    };

    SpeakerSentenceEditor(SpeakerTranscriptViewModel& view, std::shared_ptr<Message> note,
                          QObject* parent = nullptr);
    ~SpeakerSentenceEditor() override;

    void setHost(const Host& host);

    // A piece of the rows was clicked while editing is on.
    void beginEditing(qint64 segmentId);
    // Saves the open text edit, or refuses to, for that occasion; in
    // select-only mode it only closes.
    void commitEdit(EditCommitOccasion occasion);
    // Closes without saving; the rows are not rebuilt.
    void closeEditor();
    // Before a speaker edit (a move, a merge): an open text edit is saved and
    // a selection closed. False while the editor stays open, a refused save
    // keeping it.
    bool closeBeforeSpeakerEdit();
    // The view's own endings: editing switched off (a save the user asked
    // for) and the view going (leaving).
    void endForEditingOff();
    void endForLeaving();

    // The toolbar's buttons.
    Q_INVOKABLE void finish();
    Q_INVOKABLE void cancel();
    // The same from the view, run on the next turn: closing remakes the
    // row whose handler asks.
    Q_INVOKABLE void requestFinish();
    Q_INVOKABLE void requestCancel();

    bool isOpen() const { return m_segmentId.has_value(); }
    bool isTextEditing() const { return isOpen() && m_isTextEditing; }
    const std::optional<qint64>& editingSegmentID() const { return m_segmentId; }
    int segmentIdValue() const { return m_segmentId ? int(*m_segmentId) : -1; }
    const std::optional<CharacterRange>& editingCharacterRange() const { return m_textRange; }
    const std::optional<CharacterRange>& editingTimestampedCharacterRange() const { return m_timedRange; }
    const QString& editingOriginalText() const { return m_originalText; }
    const QString& editingOriginalTimelineText() const { return m_originalTimelineText; }
    const QString& editBuffer() const { return m_editBuffer; }
    void setEditBuffer(const QString& text);
    QString beforeText() const { return m_beforeText; }
    QVariantList beforeLinks() const { return m_beforeLinks; }
    QString afterText() const { return m_afterText; }
    QVariantList afterLinks() const { return m_afterLinks; }
    QString finishTitle() const;
    static QString cancelTitle();

Q_SIGNALS:
    void editorChanged();
    void editBufferChanged();

private:
    void open(qint64 segmentId, bool textEditing);
    void refuseSave(EditCommitOccasion occasion);
    void rescueUnsavedDraft(EditCommitOccasion occasion);
    bool actOnRefusal(const ReplacedTextDraft::RefusedSave& outcome);
    QString noteIdText() const;

    SpeakerTranscriptViewModel& m_view;
    std::shared_ptr<Message> m_note;
    Host m_host;

    std::optional<qint64> m_segmentId;
    bool m_isTextEditing = false;
    std::optional<CharacterRange> m_textRange;
    std::optional<CharacterRange> m_timedRange;
    QString m_originalText;
    QString m_originalTimelineText;
    QString m_editBuffer;
    QString m_beforeText;
    QVariantList m_beforeLinks;
    QString m_afterText;
    QVariantList m_afterLinks;
};
