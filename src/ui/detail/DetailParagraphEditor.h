#pragma once

#include "text/CharacterRange.h"
#include "ui/detail/ReplacedTextDraft.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QCoro/QCoroFwd>

#include <functional>
#include <memory>
#include <optional>

class DetailParagraphList;
class Message;
class VirevidState;
struct TranscriptParagraph;

// The one paragraph editor of a note's page. A paragraph's place in the
// note is a range that holds only for the exact text the paragraphs were
// built from, so the editor keeps that text beside the range and never
// saves into any other: a save into a replaced text is refused, and the
// user's draft then stays in the editor (with an alert), goes to the
// clipboard, or is dropped when it says nothing new. An editor asked for
// while the paragraphs are rebuilt opens once fresh ones arrive (in edit
// mode only). While it is open the app-wide registry of open edits holds
// its flush under "paragraphEdit", so quitting or a speaker run saves it
// first; the entry lives exactly as long as the editor and never outlives
// the page. GUI thread.
class DetailParagraphEditor final : public QObject {
    Q_OBJECT
public:
    // What the editor needs of its page.
    struct Page {
        // The page's edit mode is on.
        std::function<bool()> isBulkEditMode;
        // Pauses playing, unpaused audio (the player, its paused flag and its
        // timer), so that the text does not move under the editor.
        std::function<void()> pauseForEditing;
        // The alert, clipboard, toast and announcer of a refused save.
        ReplacedTextDraft::RefusedSaveServices refusedSave;
    };

    static constexpr const char16_t* kFlushKey = u"paragraphEdit";

    DetailParagraphEditor(VirevidState& state, std::shared_ptr<Message> note, DetailParagraphList& list, Page page,
                          QObject* parent = nullptr);
    ~DetailParagraphEditor() override;

    // Paragraphs offer editing: the note has its final, non-empty text and
    // is not being recorded or streamed into.
    bool canEditTranscript() const;

    // The user asks for the paragraph's editor (a pencil, a tap in edit
    // mode). Another open editor is saved first.
    void requestParagraphEdit(const TranscriptParagraph& paragraph);
    // Opens the editor when the paragraph's range belongs to the note's
    // current text; false when it does not.
    bool beginParagraphEdit(const TranscriptParagraph& paragraph);
    // After a failed opening: rebuilds the paragraphs, waiting for fresh ones
    // when the paragraphs were current, giving up when the text moved on.
    void recoverParagraphEditRange(int paragraphId);
    // Run after every applied list: opens the editor that waits for it.
    // `isComplete` is false while a second loading stage is to come.
    void openPendingParagraphEdit(bool isComplete);
    // Saves the open editor, or refuses to save it, for that occasion. On
    // `save` the save is awaited: the note holds the edit at once, and the
    // editor closes (or stays with its alert) once the index has answered;
    // meanwhile the editor takes no second commit. Leaving the page and the
    // flush save at once, since what they do with an unstored draft needs
    // the editor that their occasion ends.
    void commitParagraphEdit(EditCommitOccasion occasion);
    // Closes the editor without saving.
    void closeParagraphEditor();

    // The speaker view's hooks: before it opens its own sentence editor
    // (false: it opens nothing, a paragraph editor stays open), and its
    // sentence edit, given as character ranges of the sentence in the note's
    // text and in its timed lines.
    bool prepareSpeakerSentenceEdit();
    bool saveSpeakerSentenceEdit(CharacterRange textRange, CharacterRange timedRange, const QString& sentence);

    // The error alert of a paragraph that cannot be edited, on a later turn.
    void showParagraphEditUnavailableAlert();

    bool isOpen() const { return m_editingParagraphId.has_value(); }
    const std::optional<int>& editingParagraphId() const { return m_editingParagraphId; }
    const std::optional<CharacterRange>& editingParagraphRange() const { return m_editingParagraphRange; }
    const std::optional<QString>& editingParagraphRangeText() const { return m_editingParagraphRangeText; }
    const QString& editingParagraphOriginal() const { return m_editingParagraphOriginal; }
    const QString& editBuffer() const { return m_editBuffer; }
    // The editor's typing; ignored while no editor is open.
    void setEditBuffer(const QString& text);

Q_SIGNALS:
    // An editor opened or closed (its text with it).
    void editorChanged();
    // The user typed into the open editor.
    void editBufferChanged();

private:
    void commit(EditCommitOccasion occasion, bool awaitSave);
    static QCoro::Task<void> settleOnceSaved(QPointer<DetailParagraphEditor> self, QString committed,
                                         QCoro::Task<bool> saving);
    // What follows the save of `committed` (the buffer as it was saved).
    void settleParagraphEdit(EditCommitOccasion occasion, const QString& committed, bool stored);
    void clearEditor();
    void refuseSave(EditCommitOccasion occasion);

    VirevidState& m_state;
    std::shared_ptr<Message> m_note;
    DetailParagraphList& m_list;
    Page m_page;
    std::optional<int> m_editingParagraphId;
    std::optional<CharacterRange> m_editingParagraphRange;
    std::optional<QString> m_editingParagraphRangeText;
    QString m_editingParagraphOriginal;
    QString m_editBuffer;
    bool m_saveInFlight = false;
};
