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
