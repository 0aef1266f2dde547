/*
 * Turns seconds, counts and note fields into the phrases a screen reader speaks. The duration
 * phrases share one path: a public function checks its input and rounds or floors it, then the
 * helpers above split the whole seconds into units and refuse what an integer cannot hold. A
 * missing phrase travels on as nullopt, and the builders that join several parts leave that part
 * out. Text is cut by grapheme clusters, so a visible character is not split. VoiceOverScrubber
 * applies the same limits to a slider and reads its value through playbackScrubberValue.
 */
#include "ui/design/AccessibilityLabels.h"

#include "core/GraphemeClusters.h"
#include "library/record/Message.h"
#include "library/record/MessageStatus.h"
#include "text/TextCharacters.h"
#include "ui/design/AccessibilityTexts.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// 2^63, exactly representable: the first whole number of seconds a qint64
// cannot hold. Every conversion below is guarded by it, so nothing out of
// range or non-finite reaches an integer.
constexpr double kFirstUnrepresentableSeconds = 9223372036854775808.0;

// Whole hours, minutes and seconds, leading zero units left out.
QString spokenWholeSeconds(qint64 seconds) {
    // 3725 seconds give 1 hour, 3725 % 3600 = 125 and so 2 minutes, and 5 seconds left over.
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds % 3600 / 60;
    const qint64 rest = seconds % 60;
    QStringList parts;
    if (hours > 0)
        parts.append(kSpokenHoursText.text(hours));
    if (hours > 0 || minutes > 0)
        parts.append(kSpokenMinutesText.text(minutes));
    // Added without a condition, so a duration of zero reads "0 seconds" and the list is not
    // empty.
    parts.append(kSpokenSecondsText.text(rest));
    return parts.join(u", "_s);
}

// The phrase for a whole, not negative number of seconds held in a double;
// none when a qint64 cannot hold it.
std::optional<QString> spokenWholeSecondsFrom(double wholeSeconds) {
    // The first test is negated so that NaN, for which every comparison is false, is refused too.
    // Converting a double outside the range of qint64 is undefined behaviour, so both tests must
    // come before the cast.
    if (!(wholeSeconds >= 0) || wholeSeconds >= kFirstUnrepresentableSeconds)
        return std::nullopt;
    const QString text = spokenWholeSeconds(static_cast<qint64>(wholeSeconds));
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString trimmed(const QString& text) {
    return trimmedWhitespace(text).toString();
}

} // namespace

std::optional<QString> spokenDurationText(double seconds) {
    // The sign is tested before rounding: -0.3 would round to negative zero, which passes the
    // helper's test and would read as "0 seconds". A duration of 59.5 rounds to 60 and reads "1
    // minute, 0 seconds".
    if (!std::isfinite(seconds) || seconds < 0)
        return std::nullopt;
    // std::round takes halves away from zero.
    return spokenWholeSecondsFrom(std::round(seconds));
}

std::optional<QString> spokenNoteDurationText(double seconds) {
    // The limit applies to the raw value, so 0.9 has no phrase although it would round to 1.
    if (!std::isfinite(seconds) || seconds < 1)
        return std::nullopt;
    return spokenWholeSecondsFrom(std::round(seconds));
}

std::optional<QString> accessibilityTimestampPosition(double seconds) {
    if (!std::isfinite(seconds))
        return std::nullopt;
    // Floor keeps the phrase from naming a second not yet reached: 12.9 reads as 12. It also takes
    // -0.5 to -1, which the helper refuses, so no separate test for negative positions is needed.
    const std::optional<QString> phrase = spokenWholeSecondsFrom(std::floor(seconds));
    if (!phrase)
        return std::nullopt;
    return kTimestampPositionText.text().arg(*phrase);
}

QString accessibilityLabelWithTimestamp(const QString& text, double seconds) {
    QStringList parts;
    if (const QString label = trimmed(text); !label.isEmpty())
        parts.append(label);
    const std::optional<QString> position = accessibilityTimestampPosition(seconds);
    if (position && !position->isEmpty())
        parts.append(*position);
    // With a blank text and no valid position the list is empty and so is the label.
    return parts.join(u", "_s);
}

std::optional<QString> playbackScrubberValue(double currentTime, double duration) {
    if (!std::isfinite(duration) || duration <= 0)
        return std::nullopt;
    // A position that is not a number stays one, and reads as nothing.
    const double elapsed = currentTime <= 0 ? 0 : std::min(currentTime, duration);
    // For NaN the comparison inside std::min is false and its first argument comes back, so
    // currentTime must stay first; swapped, an unknown position would read as the full length. A
    // position of 250 in a media of 200 seconds reads as 200.
    const std::optional<QString> elapsedText = spokenDurationText(elapsed);
    const std::optional<QString> durationText = spokenDurationText(duration);
    if (!elapsedText || !durationText)
        return std::nullopt;
    return kPlaybackProgressText.text().arg(*elapsedText, *durationText);
}

QString noteAccessibilityLabel(const std::optional<QString>& title, const std::optional<QString>& statePhrase,
                               const QString& timestampText, std::optional<double> durationSeconds) {
    QStringList parts;
    const QString trimmedTitle = title ? trimmed(*title) : QString();
    // The title's place is always filled, so the label names something even when the later parts
    // are absent.
    parts.append(trimmedTitle.isEmpty() ? kNoteNounText.text() : trimmedTitle);
    if (statePhrase) {
        if (const QString phrase = trimmed(*statePhrase); !phrase.isEmpty())
            parts.append(phrase);
    }
    if (const QString timestamp = trimmed(timestampText); !timestamp.isEmpty())
        parts.append(timestamp);
    if (durationSeconds) {
        // A length below one second has no phrase, and the whole "Duration" part is then dropped.
        if (const std::optional<QString> length = spokenNoteDurationText(*durationSeconds))
            parts.append(kNoteDurationText.text().arg(*length));
    }
    return parts.join(u", "_s);
}

std::optional<QString> playFromSentenceActionName(const QString& sentence, int maximum) {
    const QString text = trimmed(sentence);
    if (text.isEmpty())
        return std::nullopt;
    // The ellipsis is not counted: "Hello world" with a maximum of 5 becomes "Hello…", and a
    // maximum of 0 leaves the ellipsis alone.
    const qsizetype limit = std::max(maximum, 0);
    QString shown = text;
    if (graphemeClusters(text).size() > limit)
        shown = leadingUserPerceivedCharacters(text, limit).toString() + u'\u2026';
    return kPlayFromHereText.text() + u": "_s + shown;
}

QString searchResultCountText(int count) {
    if (count <= 0)
        return kSearchNoMatchText.text();
    if (count == 1)
        return kSearchOneResultText.text();
    return kSearchResultsText.text().arg(count);
}

QString truncatedPreviewText(const QString& text, int maximum) {
    const QList<QStringView> characters = graphemeClusters(text);
    const auto first = std::find_if(characters.cbegin(), characters.cend(), containsNonWhitespace);
    if (first == characters.cend())
        return {};
    // Counting starts at the first visible character: "  ab cd" with a maximum of 2 gives start 2
    // and end 4, hence "ab" and, since "cd" remains, "ab…". The min keeps end within the list,
    // which the iterator arithmetic below relies on.
    const qsizetype start = first - characters.cbegin();
    const qsizetype end = std::min(characters.size(), start + std::max<qsizetype>(maximum, 0));
    QString prefix;
    for (qsizetype i = start; i < end; ++i)
        prefix += characters.at(i);
    const bool cutOffSomething = std::any_of(characters.cbegin() + end, characters.cend(), containsNonWhitespace);
    // A cut prefix keeps its trailing space: "ab cd" at 3 gives "ab …".
    if (cutOffSomething)
        return prefix + u'\u2026';
    return trimmed(prefix);
}

bool containsNonWhitespace(QStringView character) {
    // Decoded to full scalars first, because half of a surrogate pair could not be classified. An
    // empty view has no scalars and gives false.
    const QList<uint> scalars = character.toUcs4();
    return std::any_of(scalars.cbegin(), scalars.cend(),
                       [](uint scalar) { return !isWhitespaceScalar(static_cast<char32_t>(scalar)); });
}

bool hasSpeakableText(const Message& note) {
    // Text alone is not enough: a note that lacks its final transcript is refused even when text()
    // holds something.
    if (lacksFinalTranscript(note))
        return false;
    return !trimmedWhitespace(note.text()).isEmpty();
}

double VoiceOverScrubber::upperBound() const {
    // At least 1 whatever the duration, so the slider's range is never empty and the clamp in
    // displayedValue has ordered bounds.
    return std::isfinite(duration) && duration > 1 ? duration : 1;
}

double VoiceOverScrubber::effectiveStep() const {
    const double upper = upperBound();
    // With a duration of 10 the default step of 15 exceeds the range, so one step covers all 10
    // seconds.
    return std::isfinite(step) && step > 0 && step <= upper ? step : upper;
}

double VoiceOverScrubber::displayedValue() const {
    if (!std::isfinite(currentTime))
        return 0;
    return std::clamp(currentTime, 0.0, upperBound());
}

double VoiceOverScrubber::seekTarget(double value) const {
    if (!std::isfinite(duration) || duration <= 0 || !std::isfinite(value))
        return 0;
    // Uses the real duration, not upperBound(): for a media of 0.4 seconds the slider runs to 1,
    // but moving it there seeks to 0.4.
    return std::clamp(value, 0.0, duration);
}

void VoiceOverScrubber::setValue(double value) const {
    // Calling an empty std::function throws, hence the test. currentTime is left as it is, so the
    // displayed value changes only when the owner updates it.
    if (onSeek)
        onSeek(seekTarget(value));
}

bool VoiceOverScrubber::isEnabled() const {
    // A length that is not a number is not "0 or less": such a slider stays enabled.
    return !(duration <= 0);
}

QString VoiceOverScrubber::accessibilityLabel() const {
    return kPlaybackPositionText.text();
}

QString VoiceOverScrubber::accessibilityValue() const {
    return playbackScrubberValue(currentTime, duration).value_or(QString());
}
