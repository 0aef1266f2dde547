#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Small rules on transcript text that transcription, meetings, export and the
// views share: script detection, punctuation classes, clean-up of recognised
// text, and the paragraph builders over timestamped lines. A character is a
// user-perceived character; table members match canonically equivalent
// forms. Pure functions; any thread. Design notes: docs/design/text-rules.md.
namespace TextUtils {

// Han characters make up more than 5 % of the characters that are not
// whitespace.
bool isChinese(QStringView text);
// At least one kana, and kana are at least a tenth of kana plus Han.
bool isJapanese(QStringView text);

// No space goes before one of these (commas, stops, closing brackets, …).
bool isClosingPunctuation(QStringView character);
// No space goes after one of these.
bool isOpeningBracket(QStringView character);
// The first scalar lies in one of the full-width punctuation blocks.
bool isFullWidthPunctuation(QStringView character);

// Without its leading run of "." and " " in any mix.
QString stripLeadingDotsAndSpaces(QStringView text);
// What follows the last whitespace character; all of a text without one.
QString lastWord(QStringView text);
// Only bracketed or starred annotations and music marks, nothing spoken.
bool isOnlyNonSpeechMarkers(QStringView text);
// Every bracketed or starred annotation and music mark (one may be left open
// at the end of a line) turned into a space: a probe of what was spoken,
// never a text to show.
QString withoutNonSpeechMarkers(QStringView text);
// Runs of identical consecutive words (split at every whitespace) kept once,
// rejoined with single spaces.
QString collapseRepeatedWords(QStringView text);
// Loops of a repeated phrase of 2 to 6 words, or of a repeated line of a
// timestamped transcript, removed. minimumPhraseLength counts characters.
QString removeRepetitions(const QString& text, int minimumPhraseLength, int maximumRepeatedLines);

// The transcript rebuilt with punctuation, spacing and paragraph breaks from
// the timing of its lines; the text itself without timestamped text.
QString formatTranscriptParagraphs(const QString& text, const std::optional<QString>& timestampedText);
// The transcript with paragraph breaks only, trimmed; unchanged (and not
// trimmed) without timestamped text or when none of its lines parses.
QString insertParagraphBreaksFromTimestamps(const QString& text, const std::optional<QString>& timestampedText);

} // namespace TextUtils
