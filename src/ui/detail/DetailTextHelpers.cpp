/*
 * Works out the detail page's text clean-up, scroll reaction and re-run hint from the arguments
 * alone. The helpers in the unnamed namespace serve the hint: one picks the segments that count as
 * remote speech, another decides whether such a segment has sentence times that fit it, comparing
 * texts with their whitespace taken out.
 */
#include "ui/detail/DetailTextHelpers.h"

#include "core/CharacterClasses.h"
#include "core/GraphemeClusters.h"
#include "meeting/store/MeetingTranscript.h"
#include "text/TextCharacters.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double kScrollDeltaThreshold = 0.5;
// Sentence times may stray this far outside their segment.
constexpr double kSentenceTimeTolerance = 0.05;

// Every whitespace character removed, then composed, so that canonically
// equivalent texts compare equal.
QString comparableWithoutWhitespace(QStringView text) {
    QString kept;
    kept.reserve(text.size());
    for (QStringView character : graphemeClusters(text)) {
        if (!isWhitespaceCharacter(character))
            kept += character;
    }
    return kept.normalized(QString::NormalizationForm_C);
}

bool isSpokenRemoteSegment(const TranscriptSegment& segment) {
    if (segment.speaker.isMe())
        return false;
    const QStringView trimmed = trimmedWhitespace(segment.text);
    return !trimmed.isEmpty() && trimmed != u"(silence)" && containsAnyLetter(trimmed);
}

// One bad sentence rejects the whole segment. For a segment from 10.0 to 12.0, a sentence may
// start at 9.96 but not at 9.94. The separate test for a negative start matters near zero, where
// the tolerance alone would let -0.04 through.
bool hasUsableSentenceTimings(const TranscriptSegment& segment) {
    if (!segment.sentences || segment.sentences->isEmpty())
        return false;
    const double segmentEnd = std::max(segment.startTime, segment.endTime);
    QString joined;
    for (const MeetingTimedSentence& sentence : *segment.sentences) {
        if (!std::isfinite(sentence.startTime) || !std::isfinite(sentence.endTime) || sentence.startTime < 0 ||
            sentence.startTime < segment.startTime - kSentenceTimeTolerance ||
            sentence.endTime > segmentEnd + kSentenceTimeTolerance || sentence.startTime > sentence.endTime)
            return false;
        joined += sentence.text;
    }
    return comparableWithoutWhitespace(joined) == comparableWithoutWhitespace(segment.text);
}

} // namespace

QString collapseEllipsisRuns(QStringView text) {
    static const QRegularExpression ellipsisRuns(QStringLiteral("…+|\\.{2,}|。{2,}"));
    static const QRegularExpression whitespaceRuns(QStringLiteral("\\s{2,}"),
                                                   QRegularExpression::UseUnicodePropertiesOption);
    QString cleaned = text.toString();
    // The dots go first, since removing them can leave a new run of spaces: "a … b" keeps two
    // spaces, which the next step makes one.
    cleaned.remove(ellipsisRuns);
    cleaned.replace(whitespaceRuns, QStringLiteral(" "));
    return trimmedWhitespace(cleaned).toString();
}

TranscriptScrollWheelOutcome handleTranscriptScrollWheel(const TranscriptScrollPageState& page,
                                                         const TranscriptScrollWheelEvent& event) {
    TranscriptScrollWheelOutcome outcome;
    if (!page.isPlaying || page.isAudioPaused)
        return outcome;
    // Negated so that a NaN delta is ignored too; exactly 0.5 does not count.
    if (!(std::abs(event.deltaY) > kScrollDeltaThreshold))
        return outcome;
    if (!event.positionInContent || !page.transcriptScrollFrame.contains(*event.positionInContent))
        return outcome;
    // With follow running and the arrow pointing down, a delta of -3 sets both fields to true. The
    // same scroll again in the plain transcript finds follow paused and gives an empty outcome.
    if (!page.followPaused || (page.showSpeakerView && page.hasSpeakerResult)) {
        const bool pointsUp = event.deltaY < 0;
        if (pointsUp != page.backToCurrentPointsUp)
            outcome.backToCurrentPointsUp = pointsUp;
    }
    if (!page.followPaused)
        outcome.followPaused = true;
    return outcome;
}

bool remoteSegmentsLackSentenceTimings(const QList<TranscriptSegment>& segments) {
    bool anyRemoteSpeech = false;
    for (const TranscriptSegment& segment : segments) {
        if (!isSpokenRemoteSegment(segment))
            continue;
        if (hasUsableSentenceTimings(segment))
            return false;
        anyRemoteSpeech = true;
    }
    return anyRemoteSpeech;
}
