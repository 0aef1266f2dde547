#pragma once

#include <QString>

#include <optional>

class Message;

// When a note gets a generated title, and the guard that lets a rename by the
// user win over a title that was being generated meanwhile. GUI thread.

// An imported note's file name without its extension, trimmed; none for other
// notes and when nothing is left.
std::optional<QString> titleFromImportedFilename(const Message& note);

// Long or rich notes deserve a generated title: a video, a meeting, more than
// three minutes of audio, 26 or more lines, or more than 1000 characters.
bool qualifiesForAutomaticTitle(const Message& note);

// Sets the generated title unless the user set a title, before or during the
// generation. `expectedTitle` is the title when generation started.
bool applyGeneratedTitle(Message& note, const QString& title, const std::optional<QString>& expectedTitle,
                         bool wasManuallyEditedAtStart);
