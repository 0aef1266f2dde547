/*
 * Finds the newest settled note text, shortens it for a menu line and puts it on the clipboard.
 * The search orders positions in the note list by creation time and returns the first text that
 * passes every filter. Copying uses that full text, while the preview works on whatever text it is
 * given and counts display columns by grapheme cluster, so no visible character is cut in half.
 */
#include "state/statusbar/LastTranscriptionClipboard.h"

#include "core/GraphemeClusters.h"
#include "core/Log.h"
#include "core/Redaction.h"
#include "library/record/Message.h"
#include "library/record/MessageStatus.h"
#include "library/status/StatusTexts.h"
#include "platform/clipboard/Pasteboard.h"
#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"
#include "state/import/MediaImportTexts.h"
#include "text/StatusPlaceholderTexts.h"

#include <QStringList>

#include <unicode/uchar.h>

#include <algorithm>
#include <numeric>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace LastTranscriptionClipboard {

namespace {

// Texts some paths leave in a note in place of a transcript; the note's
// status does not always tell them apart. Localised at every use, as the
// paths that write them do.
QStringList excludedStatusTexts() {
    return {kTranscriptionCancelledAudioKeptText.text(), kVoiceTypingFailedAudioSavedText.text(),
            kImportVideoIncompleteTitle.text(), StatusTexts::kDownloadingFromCloud.text()};
}

// Both ends are inclusive.
struct WideRange {
    char32_t first;
    char32_t last;
};

constexpr WideRange kWideRanges[] = {
    {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x4DBF}, {0x4E00, 0x9FFF}, {0xA000, 0xA4CF}, {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x20000, 0x3FFFD},
};

constexpr char32_t kVariationSelector16 = 0xFE0F;

bool isWideScalar(char32_t scalar) {
    if (scalar == kVariationSelector16 || u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_EMOJI_PRESENTATION))
        return true;
    return std::any_of(std::begin(kWideRanges), std::end(kWideRanges),
                       [scalar](const WideRange& range) { return scalar >= range.first && scalar <= range.last; });
}

// The cluster's first scalar decides, so a carriage return and line feed pair counts as one blank.
bool isBlank(QStringView character) {
    return QChar::isSpace(firstScalar(character));
}

// Positions of the list, newest first; of two notes created at the same
// moment the later in the list comes first.
std::vector<qsizetype> newestFirst(const QList<std::shared_ptr<Message>>& notes) {
    std::vector<qsizetype> positions(static_cast<std::size_t>(notes.size()));
    std::iota(positions.begin(), positions.end(), qsizetype(0));
    // Sorting positions rather than notes leaves the list untouched. The position breaks ties
    // because std::sort is not stable: equal times at positions 2 and 5 give 5, then 2.
    std::sort(positions.begin(), positions.end(), [&notes](qsizetype a, qsizetype b) {
        const double createdA = notes[a]->createdAt();
        const double createdB = notes[b]->createdAt();
        if (createdA != createdB)
            return createdA > createdB;
        return a > b;
    });
    return positions;
}

} // namespace

Candidate candidateOf(const Message& note) {
    return {note.id(), note.text(), note.createdAt(), note.isDeleted(), lacksFinalTranscript(note)};
}

std::optional<QString> latestTranscriptionText(const VirevidState& state) {
    const QList<std::shared_ptr<Message>>& notes = state.messages();
    const std::shared_ptr<Message>& transcribing = state.currentTranscribingMessage();
    const std::optional<QUuid> transcribingId = transcribing ? std::optional(transcribing->id()) : std::nullopt;
    const QStringList excluded = excludedStatusTexts();
    for (const qsizetype position : newestFirst(notes)) {
        const Candidate candidate = candidateOf(*notes[position]);
        // With nothing being transcribed, transcribingId is empty and equals no note's id, so that
        // test excludes nothing.
        if (candidate.isDeleted || candidate.isStatusText || candidate.id == transcribingId)
            continue;
        QString trimmed = candidate.text.trimmed();
        // Only a text that matches a status text in full is passed over; a transcript that merely
        // contains one still qualifies.
        if (trimmed.isEmpty() || excluded.contains(trimmed))
            continue;
        return trimmed;
    }
    return std::nullopt;
}

// One wide scalar makes the whole cluster wide, and widths are not summed: U+2764 alone gives 1,
// followed by U+FE0F it gives 2.
int displayWidth(QStringView character) {
    const QList<uint> scalars = character.toUcs4();
    return std::any_of(scalars.cbegin(), scalars.cend(), [](uint scalar) { return isWideScalar(scalar); }) ? 2 : 1;
}

QString menuPreview(QStringView text, int budget) {
    QString collapsed;
    collapsed.reserve(text.size());
    // These views point into `text` or a string literal, never into `collapsed`, which may
    // reallocate as it grows.
    QList<QStringView> characters;
    bool blankPending = false;
    for (const QStringView character : graphemeClusters(text)) {
        if (isBlank(character)) {
            // A blank is only noted here and written before the next visible character. Leading
            // blanks find `collapsed` empty and trailing ones are never followed up, so both
            // vanish.
            blankPending = !collapsed.isEmpty();
            continue;
        }
        if (blankPending) {
            collapsed += u' ';
            characters.append(u" ");
            blankPending = false;
        }
        collapsed += character;
        characters.append(character);
    }
    int width = 0;
    for (const QStringView character : characters)
        width += displayWidth(character);
    if (width <= budget)
        return collapsed;

    // One column is held back for the ellipsis. Three wide characters take 6 columns; with a
    // budget of 4 the limit is 3, so one fits and the result takes 3 columns. A budget of zero
    // leaves the ellipsis alone.
    const int limit = std::max(budget - 1, 0);
    QString preview;
    int written = 0;
    for (const QStringView character : characters) {
        const int next = displayWidth(character);
        if (written + next > limit)
            break;
        preview += character;
        written += next;
    }
    // The cut may fall just after a blank: "ab cd" with a budget of 4 keeps "ab " and becomes
    // "ab…".
    while (preview.endsWith(u' '))
        preview.chop(1);
    return preview + u"…"_s;
}

QString rawText(CopyTrigger trigger) {
    switch (trigger) {
    case CopyTrigger::menu: return u"menu"_s;
    case CopyTrigger::shortcut: return u"shortcut"_s;
    }
    return {};
}

QString rawText(CopyResult result) {
    switch (result) {
    case CopyResult::copied: return u"copied"_s;
    case CopyResult::pasteboardWriteFailed: return u"pasteboard_write_failed"_s;
    case CopyResult::noTranscription: return u"no_transcription"_s;
    }
    return {};
}

CopyResult copyLastTranscription(VirevidState& state, CopyTrigger trigger) {
    const std::optional<QString> text = latestTranscriptionText(state);
    if (!text) {
        logLine(u"CopyLastTranscription",
                u"trigger="_s + rawText(trigger) + u" result="_s + rawText(CopyResult::noTranscription));
        return CopyResult::noTranscription;
    }
    // One write that replaces the contents, rather than a clear and then a
    // write: a refused write then leaves the user's contents in place. The
    // read-back catches a write that was taken away at once.
    Pasteboard& pasteboard = state.services().pasteboard;
    // The read-back runs only after an accepted write, and must equal the text exactly to count as
    // copied.
    const bool written =
        pasteboard.writeItems({PasteboardItem {{{u"text/plain"_s, text->toUtf8()}}}}) && pasteboard.string() == *text;
    const CopyResult result = written ? CopyResult::copied : CopyResult::pasteboardWriteFailed;
    // The log gets the length in user-perceived characters, not the transcription itself.
    logLine(u"CopyLastTranscription", u"trigger="_s + rawText(trigger) + u" result="_s + rawText(result) + u" chars="_s +
                                          QString::number(userPerceivedCharacterCount(*text)));
    return result;
}

} // namespace LastTranscriptionClipboard
