/*
 * Decides whether a note qualifies for a generated title, derives one from an imported file's
 * name, and applies a generated title only if the note's title is still the one seen at the start.
 */
#include "library/record/MessageTitles.h"

#include "core/GraphemeClusters.h"
#include "library/record/Message.h"
#include "library/record/MessageVideo.h"
#include "library/status/TitleFromFilename.h"


namespace {

constexpr double kLongAudioSeconds = 180;
constexpr qsizetype kManyLinePieces = 26;
constexpr qsizetype kLongTextCharacters = 1000;

bool hasMoreCharactersThan(const QString& text, qsizetype limit) {
    // A character is at least one UTF-16 unit, so short texts need no counting.
    if (text.size() <= limit)
        return false;
    // Takes at most `limit` characters and checks whether text is left over. With a limit of 1000,
    // 1001 units holding one two-unit emoji are 1000 characters, so the answer is false.
    return leadingUserPerceivedCharacters(text, limit).size() < text.size();
}


} // namespace

std::optional<QString> titleFromImportedFilename(const Message& note) {
    if (note.sourceType() != MessageSourceType::imported)
        return std::nullopt;
    return titleFromFilename(note.originalFilename());
}

bool qualifiesForAutomaticTitle(const Message& note) {
    if (isVideoSource(note) || note.hasMeetingSession())
        return true;
    if (note.cachedAudioDuration() && *note.cachedAudioDuration() > kLongAudioSeconds)
        return true;
    // Line breaks plus one: 25 breaks give 26 pieces, and a trailing break counts too.
    if (note.text().count(u'\n') + 1 >= kManyLinePieces)
        return true;
    return hasMoreCharactersThan(note.text(), kLongTextCharacters);
}

bool applyGeneratedTitle(Message& note, const QString& title, const std::optional<QString>& expectedTitle,
                         bool wasManuallyEditedAtStart) {
    if (note.titleWasManuallyEdited() || wasManuallyEditedAtStart)
        return false;
    // Catches a title changed meanwhile even if neither flag records a manual edit.
    if (note.title() != expectedTitle)
        return false;
    note.setTitle(title);
    note.setTitleWasManuallyEdited(false);
    return true;
}
