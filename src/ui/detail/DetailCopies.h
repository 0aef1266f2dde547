#pragma once

#include <QString>

#include <optional>

class Message;
class SpeakerAlignment;
enum class DisplayProjectionReliability;

// The texts the detail page's copy actions put on the clipboard, one pure
// function per copy; none means the copy puts nothing there and shows no
// notice. The speaker alignment and the reliability of the note's display
// projection come from the caller (the application's alignment and the
// state's projection), so nothing here reads the state. GUI thread.
namespace DetailCopies {

// The note's text as stored, untrimmed, when it has a copyable transcript.
std::optional<QString> transcript(const Message& note);
// The timed lines as stored, when there are any.
std::optional<QString> timestampedTranscript(const Message& note);
// One block per run of one speaker: "[m:ss] label:", a line break and the
// run's pieces joined; blocks a blank line apart.
std::optional<QString> transcriptWithSpeakers(const Message& note, const SpeakerAlignment& alignment);
// One line per speaker turn, "[m:ss] label: text" or "label: text"; the
// edited text (else the text) where the turns no longer match the edit or
// there are none.
std::optional<QString> conversation(const Message& note, bool includeTimes,
                                    DisplayProjectionReliability reliability, const SpeakerAlignment& alignment);
// The translation's paragraphs that are not blank, a blank line apart.
std::optional<QString> translation(const Message& note);

// What the copied notice names after each copy: the transcript copies
// (plain, with speakers, as a conversation), the timestamped one and the
// translation.
QString transcriptCopyName();
QString timestampedTranscriptCopyName();
QString translationCopyName();

} // namespace DetailCopies
