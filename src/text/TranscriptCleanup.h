#pragma once

#include <QString>

// Clean-up of a finished transcript and the test whether a text is a real
// transcript at all, shared by every transcription path. Pure; any thread.

// The microphone notice some engines write for silence removed, spaces
// before marks, runs of spaces and blank lines tidied, both ends trimmed.
QString cleanTranscriptionText(const QString& text);

// Whether the text is a transcript: not empty once cleaned, not a status or
// failure text, and holding at least one letter or decimal digit.
bool isUsableTranscriptionText(const QString& text);

// Whether the text, trimmed, is one the program itself writes where a
// transcript would be: a status placeholder of any language it was ever
// written in, "No speech detected" in the interface language, the voice typing
// failure or the cancellation notice. Compared exactly, so speech that merely
// begins like one ("Failed to reach them in time") is not such a text.
bool isProgramStatusText(const QString& text);

// Recognised text that holds no word: empty once white space and line breaks
// are trimmed, or without a single letter ("...", "[0:12]", "♪").
bool isTextWithoutLetters(const QString& text);

// At least one code point of a letter (category L) or a decimal digit (Nd).
bool containsLetterOrDecimalDigit(const QString& text);
