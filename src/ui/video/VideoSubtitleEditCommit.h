#pragma once

#include "ui/detail/ReplacedTextDraft.h"
#include "ui/video/EditableSubtitleSegment.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QCoro/QCoroFwd>

#include <functional>
#include <memory>
#include <optional>

class DialogService;
class Message;
class MessageCommit;
class VirevidState;

// Writing the video page's edited cue list back into its note: whether any
// cue text changed, the note's text and timed text rebuilt from the cues,
// its speakers kept while the timing is the note's own. GUI thread.
namespace VideoSubtitleEditCommit {

// Cue texts against the note's parsed cues (or, without any, its plain
// text), trimmed and canonically composed; times play no part.
bool hasTextChanges(const QList<EditableSubtitleSegment>& cues, const std::optional<QString>& timestampedText,
                    const QString& text, bool usesUntimedFallback);
// Every cue starts and ends within half a millisecond of the note's own.
bool timingMatchesNote(const QList<EditableSubtitleSegment>& cues, const std::optional<QString>& timestampedText,
                       bool usesUntimedFallback);
// Commits the cues into one note without any vocabulary rule, keeps its
// speaker attribution when the timing matched, marks the subtitle edit and
// drops the translation. Writes nothing to disk.
void apply(const MessageCommit& commit, const QList<EditableSubtitleSegment>& cues, Message& note,
           bool usesUntimedFallback);

} // namespace VideoSubtitleEditCommit

// What the page hands a save: its cue list, the note and the commit
// generation the list was loaded from (or last saved at), and the open
// edit that asked for the save (for a refused one).
struct VideoSubtitleSaveRequest {
    QList<EditableSubtitleSegment> segments;
    bool usesUntimedFallback = false;
    std::shared_ptr<Message> message;
    quint64 transcriptionCommitGeneration = 0;
    QString draft;
    QString draftStartingText;
    EditCommitOccasion occasion = EditCommitOccasion::save;
};

struct VideoSubtitleSaveServices {
    VirevidState& state;
    const MessageCommit& commit;
    ReplacedTextDraft::RefusedSaveServices refusedSave;
    // The search's matches follow the new texts, keeping the selection.
    std::function<void()> recomputeTranscriptSearch;
};

struct VideoSubtitleSaveResult {
    enum class Outcome {
        // Committed into the notes; `storeEditedCues` writes them.
        committed,
        // No cue text differs from the note's: nothing written.
        nothingChanged,
        // The note was committed anew since the list was loaded: nothing
        // written, the refusal protocol ran; `closeEditor` says whether the
        // editor must close.
        refusedReplacedText,
    };
    Outcome outcome = Outcome::nothingChanged;
    // The generation the page keeps for its next save.
    quint64 transcriptionCommitGeneration = 0;
    bool closeEditor = true;

    bool operator==(const VideoSubtitleSaveResult&) const = default;
};

// The page's save of its edited cues into its note and the app-wide list's
// object of it (when that is another one); a committed save is then
// written with one library write by `storeEditedCues`.
VideoSubtitleSaveResult saveEditedCues(const VideoSubtitleSaveServices& services,
                                       const VideoSubtitleSaveRequest& request);
// Awaits the write of the committed cues. A failed one keeps them in the
// notes (the next library save stores them) and an alert says they are not
// saved yet. The dialog service outlives the page.
QCoro::Task<bool> storeEditedCues(QPointer<VirevidState> state, DialogService& dialogs);
