#pragma once

#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

class Message;

// What the screen reader reads for notes, positions in a recording, search
// results and playback. Pure: plain text in and out, no side effects. GUI
// thread where a note is read, any thread otherwise.

// A duration read in whole units ("1 minute, 5 seconds"): leading units that
// are zero are left out, the others kept ("1 hour, 0 minutes, 0 seconds").
// None for a negative, non-finite or larger duration than a 64-bit count of
// seconds holds; the nearest whole second, halves away from zero.
std::optional<QString> spokenDurationText(double seconds);
// The same for a note's length, which a note shorter than a second lacks.
std::optional<QString> spokenNoteDurationText(double seconds);
// "At 12 seconds" for any position from 12 to 13 seconds (the whole seconds
// reached); none before the start or for a non-finite position.
std::optional<QString> accessibilityTimestampPosition(double seconds);
// The trimmed text and the position, joined by ", " where present.
QString accessibilityLabelWithTimestamp(const QString& text, double seconds);
// "30 seconds of 3 minutes, 20 seconds": the elapsed time, clamped to the
// media, and its length; none for a media without a finite positive length.
std::optional<QString> playbackScrubberValue(double currentTime, double duration);
// The note's title (or the word for a note), its state phrase, its timestamp
// and its spoken length where given, joined by ", ".
QString noteAccessibilityLabel(const std::optional<QString>& title, const std::optional<QString>& statePhrase,
                               const QString& timestampText, std::optional<double> durationSeconds);
// "Play from here: " and the sentence, cut to `maximum` characters with "…";
// none for a blank sentence. A negative maximum counts as 0.
std::optional<QString> playFromSentenceActionName(const QString& sentence, int maximum);
// "No match", "1 result", "5 results".
QString searchResultCountText(int count);
// At most `maximum` characters from the first one that is not whitespace;
// "…" after them when anything but whitespace was cut off, trimmed otherwise.
QString truncatedPreviewText(const QString& text, int maximum);
// Whether a character (a grapheme cluster) has a scalar that is not
// whitespace.
bool containsNonWhitespace(QStringView character);
// Whether the note has a final transcript with something in it to read.
bool hasSpeakableText(const Message& note);

// The screen reader's stand-in for a custom playback scrubber: a slider over
// 0...upperBound() moved by effectiveStep(). The slider that uses it is the
// view's; these are its rules.
struct VoiceOverScrubber {
    double currentTime = 0;
    double duration = 0;
    double step = 15;
    std::function<void(double seconds)> onSeek;

    // The media's length when it is finite and above 1 second; 1 otherwise.
    double upperBound() const;
    // The step when finite, positive and within the range; the whole range otherwise.
    double effectiveStep() const;
    // The slider's value: the position clamped to the range, 0 when not finite.
    double displayedValue() const;
    // Where a value the slider was moved to seeks: clamped to the media's
    // real length, and 0 for a non-finite value or a media without a finite
    // positive length.
    double seekTarget(double value) const;
    // Moves the slider: onSeek with seekTarget(value).
    void setValue(double value) const;
    bool isEnabled() const;
    QString accessibilityLabel() const;
    // playbackScrubberValue, or the empty text.
    QString accessibilityValue() const;
};
