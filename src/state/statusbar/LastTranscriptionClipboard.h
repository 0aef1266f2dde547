#pragma once

#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

class Message;
class VirevidState;

// The newest real transcription, as the status menu previews it and the copy
// hot key, the menu item and the local API hand it out. Nothing is cached:
// every call looks at the note list as it is. GUI thread.
namespace LastTranscriptionClipboard {

// One note under consideration.
struct Candidate {
    QUuid id;
    QString text;
    double createdAt = 0;
    bool isDeleted = false;
    // The note shows a placeholder or a failure text, not a settled transcript.
    bool isStatusText = false;
    bool operator==(const Candidate&) const = default;
};
Candidate candidateOf(const Message& note);

// The newest note (by creation time; of two created at the same moment, the
// later in the list) that is not in the Recycle Bin, holds a settled
// transcript, is not being transcribed and whose trimmed text is neither
// empty nor one of the status texts left in notes in place of a transcript.
// Its text trimmed at both ends; none when no note qualifies.
std::optional<QString> latestTranscriptionText(const VirevidState& state);

// The text on one line: every run of white space and line breaks one blank,
// none at the ends; cut to at most `budget` columns with "…" (one column)
// when it is wider.
QString menuPreview(QStringView text, int budget);
// The columns of one user-perceived character: 2 for emoji presentation,
// a variation selector 16 and the wide East Asian blocks, else 1.
int displayWidth(QStringView character);

// Where a copy was asked for.
enum class CopyTrigger { menu, shortcut };
QString rawText(CopyTrigger trigger);

enum class CopyResult { copied, pasteboardWriteFailed, noTranscription };
QString rawText(CopyResult result);

// Puts the newest transcription on the clipboard as plain text in one write
// and logs the outcome. The contents are replaced only by a write that took:
// a failed one leaves what was there. The caller gives the user the
// feedback of the result (a beep when nothing was copied).
CopyResult copyLastTranscription(VirevidState& state, CopyTrigger trigger);

} // namespace LastTranscriptionClipboard
