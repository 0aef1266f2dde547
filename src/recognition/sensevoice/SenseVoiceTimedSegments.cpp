/*
 * Turns the text of one chunk into timed segments, and joins segments again as plain or
 * timestamped text. appendTimedSegments hands leading punctuation to the previous segment, cuts
 * the rest into sentences and long sentences into pieces, then shares the chunk's time among the
 * pieces by character count. Only the chunk's own start and end are given, so the times between
 * them are estimates. Chunks must be appended in order, because the last segment in the vector is
 * taken to be the one before. Text is walked by grapheme clusters, so no cut falls inside one.
 */
#include "recognition/sensevoice/SenseVoiceContext.h"

#include "core/GraphemeClusters.h"
#include "recognition/SegmentTimestamp.h"
#include "text/TextCharacters.h"
#include "text/TimestampedTranscriptLines.h"

#include <QChar>

#include <algorithm>
#include <string_view>

using namespace Qt::Literals::StringLiterals;

namespace {

// SenseVoice serves Chinese, Japanese, Korean and English, so the rules know
// the full-width punctuation of the first three beside the ASCII marks.
constexpr std::u32string_view kAttaching = U"，。、；：！？…,.;:!?)）]】」』”\"'";
// The ASCII full stop is missing here because it ends a sentence only in some places;
// isSentenceTerminator decides that from the next character.
constexpr std::u32string_view kTerminators = U"。！？；!?;…";
// Marks that may follow a terminator and still belong to its sentence.
constexpr std::u32string_view kClosers = U".!?…)）]】」』”\"'";
constexpr std::u32string_view kClauseSeparators = U"，、：,:";
constexpr std::u32string_view kOpeners = U"(（[【「『“\"'";

// Piece limits in characters: CJK text carries more per character.
constexpr qsizetype kCJKSoftLimit = 48;
// Not a strict maximum: past it a piece still runs on until a character comes after which it may
// be cut.
constexpr qsizetype kCJKHardLimit = 110;
constexpr qsizetype kSoftLimit = 140;
constexpr qsizetype kHardLimit = 260;

// Compares only the first scalar, so a mark followed by a combining character still matches. An
// empty view is in no set.
bool isIn(std::u32string_view set, QStringView character) {
    return !character.isEmpty() && set.find(firstScalar(character)) != std::u32string_view::npos;
}

bool isCJKOrKanaScalar(char32_t scalar) {
    // The CJK Unified Ideographs block, and Hiragana with Katakana. Ideographs of the extension
    // blocks are not counted.
    return (scalar >= 0x4E00 && scalar <= 0x9FFF) || (scalar >= 0x3040 && scalar <= 0x30FF);
}

// A full stop ends a sentence unless another full stop, a letter or a digit
// follows it ("3.14", "e.g", "...").
bool isSentenceTerminator(const QList<QStringView>& characters, qsizetype index) {
    const QStringView character = characters[index];
    if (isIn(kTerminators, character))
        return true;
    if (firstScalar(character) != U'.')
        return false;
    if (index + 1 >= characters.size())
        return true;
    // In "e.g. this" the first full stop is followed by a letter and does not end the sentence;
    // the second is followed by a space and does.
    const char32_t next = firstScalar(characters[index + 1]);
    return next != U'.' && !QChar::isLetterOrNumber(next);
}

// Pieces of whitespace alone are dropped, so callers can pass any range, even an empty one.
void keepTrimmed(QStringList& pieces, QStringView text) {
    const QStringView trimmed = trimmedWhitespace(text);
    if (!trimmed.isEmpty())
        pieces.append(trimmed.toString());
}

} // namespace

// Hangul is left out on purpose of this test: Korean puts spaces between words, so it needs a
// blank when segments are joined and must not be cut at just any character.
bool SenseVoiceContext::isCJKOrKana(QStringView character) {
    return !character.isEmpty() && isCJKOrKanaScalar(firstScalar(character));
}

// Used to choose the length limits, where Hangul counts with the other dense scripts.
bool SenseVoiceContext::isCJKKanaOrHangul(QStringView character) {
    if (character.isEmpty())
        return false;
    const char32_t scalar = firstScalar(character);
    return isCJKOrKanaScalar(scalar) || (scalar >= 0xAC00 && scalar <= 0xD7AF);
}

bool SenseVoiceContext::isAttachingPunctuation(QStringView character) {
    return isIn(kAttaching, character);
}

// Gives the run of attaching marks at the front: "，。好" yields "，。". Text made of such marks alone
// is returned whole, and text that starts with anything else gives an empty string.
QString SenseVoiceContext::leadingAttachingPunctuation(const QString& text) {
    qsizetype length = 0;
    for (const QStringView character : graphemeClusters(text)) {
        if (!isAttachingPunctuation(character))
            break;
        length += character.size();
    }
    return text.first(length);
}

QStringList SenseVoiceContext::splitSentences(const QString& text) {
    const QList<QStringView> characters = graphemeClusters(text);
    QStringList sentences;
    qsizetype from = 0;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        if (!isSentenceTerminator(characters, i))
            continue;
        // Moves the loop index itself, so the marks taken in here are not tested again as
        // terminators. `Really?! Yes.` becomes "Really?!" and "Yes.", not three sentences.
        while (i + 1 < characters.size() && isIn(kClosers, characters[i + 1]))
            ++i;
        // The clusters are views into `text`, so the pointer difference is the offset in UTF-16
        // units. The index `i` would not do, as a cluster can be several units long.
        const qsizetype to = characters[i].data() - text.data() + characters[i].size();
        keepTrimmed(sentences, QStringView(text).sliced(from, to - from));
        from = to;
    }
    // The tail after the last terminator is a sentence too, even without a closing mark.
    keepTrimmed(sentences, QStringView(text).sliced(from));
    // Reached only for blank text, which gives one empty string; the list is never empty.
    if (sentences.isEmpty())
        sentences.append(trimmedWhitespace(text).toString());
    return sentences;
}

// Cuts a sentence only when it is longer than the hard limit. With 120 CJK characters and one
// comma at the 60th, the comma is past the soft limit of 48, so the result is two pieces of 60. A
// comma at the 30th would be passed over. A sentence of exactly 110 stays whole, whatever commas
// it has.
QStringList SenseVoiceContext::splitLongSentence(const QString& sentence) {
    const QList<QStringView> characters = graphemeClusters(sentence);
    // One such character is enough to put the whole sentence under the lower limits.
    const bool cjk = std::any_of(characters.cbegin(), characters.cend(),
                                 [](QStringView character) { return isCJKKanaOrHangul(character); });
    const qsizetype soft = cjk ? kCJKSoftLimit : kSoftLimit;
    const qsizetype hard = cjk ? kCJKHardLimit : kHardLimit;
    if (characters.size() <= hard)
        return {sentence};

    QStringList pieces;
    qsizetype from = 0;
    qsizetype collected = 0;
    for (const QStringView character : characters) {
        ++collected;
        if (collected < soft)
            continue;
        // From the soft limit on, a clause mark ends the piece. From the hard limit on, an
        // ideograph, a kana or whitespace does as well. Latin letters and Hangul do not, so a long
        // run of them is left together until one of the others comes.
        const bool cut = isIn(kClauseSeparators, character) ||
                         (collected >= hard && (isCJKOrKana(character) || isWhitespaceCharacter(character)));
        if (!cut)
            continue;
        const qsizetype to = character.data() - sentence.data() + character.size();
        keepTrimmed(pieces, QStringView(sentence).sliced(from, to - from));
        from = to;
        collected = 0;
    }
    keepTrimmed(pieces, QStringView(sentence).sliced(from));
    if (pieces.isEmpty())
        return {sentence};
    return pieces;
}

void SenseVoiceContext::appendTimedSegments(const QString& text, std::vector<TimedTranscriptSegment>& segments,
                                            double start, double end) {
    QString remaining = trimmedWhitespace(text).toString();
    if (remaining.isEmpty())
        return;
    // A chunk that begins with the punctuation closing the previous chunk's
    // sentence hands it back to that sentence.
    const QString attached = leadingAttachingPunctuation(remaining);
    // With no earlier segment the marks have nowhere to go and stay at the front of this text.
    if (!attached.isEmpty() && !segments.empty()) {
        // Only the text grows; the earlier segment keeps its times. After "今天很好", a chunk "。明天见"
        // completes it to "今天很好。" and leaves "明天见".
        segments.back().text += attached;
        remaining = trimmedWhitespace(QStringView(remaining).sliced(attached.size())).toString();
    }
    // A chunk of punctuation alone ends here and adds no segment.
    if (remaining.isEmpty())
        return;

    QStringList pieces;
    for (const QString& sentence : splitSentences(remaining))
        pieces.append(splitLongSentence(sentence));
    std::vector<double> weights;
    weights.reserve(static_cast<size_t>(pieces.size()));
    double totalWeight = 0;
    for (const QString& piece : pieces) {
        // The floor of 1 gives each piece some share of the time and keeps the total above zero
        // for the division below.
        weights.push_back(static_cast<double>(std::max<qsizetype>(countNonWhitespaceCharacters(piece), 1)));
        totalWeight += weights.back();
    }
    totalWeight = std::max(totalWeight, 1.0);

    const double span = std::max(end - start, 0.0);
    double at = start;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const bool last = i + 1 == pieces.size();
        // For a chunk from 10 s to 16 s with pieces of 6 and 12 characters, the total is 18 and
        // the first piece ends at 10 + 6 * 6 / 18 = 12. The last piece takes `end` itself, so
        // rounding leaves no gap at the end of the chunk.
        const double pieceEnd = last ? end : std::min(end, at + span * weights[static_cast<size_t>(i)] / totalWeight);
        segments.push_back({at, pieceEnd, pieces[i]});
        at = pieceEnd;
    }
}

QString SenseVoiceContext::joinedSegmentText(const std::vector<TimedTranscriptSegment>& segments) {
    if (segments.empty())
        return {};
    QString joined = segments.front().text;
    for (size_t i = 1; i < segments.size(); ++i) {
        const QString& next = segments[i].text;
        if (!joined.isEmpty() && !next.isEmpty()) {
            // Taken from the joined text, not from the previous segment, so an empty segment in
            // between changes nothing. The view has to be used before `joined` grows, as appending
            // can move its buffer.
            const QStringView last = lastUserPerceivedCharacter(joined);
            const QStringView first = leadingUserPerceivedCharacters(next, 1);
            // A blank goes only between characters that would be written apart: "Hello." and
            // "World" give "Hello. World", while "你好" and "明天" are joined directly. One ideograph
            // or kana at either side is enough to leave the blank out.
            const bool blank = !isWhitespaceCharacter(last) && !isWhitespaceCharacter(first) &&
                               !isAttachingPunctuation(first) && !isIn(kOpeners, last) && !isCJKOrKana(last) &&
                               !isCJKOrKana(first);
            if (blank)
                joined += u' ';
        }
        joined += next;
    }
    return joined;
}

// A segment with empty text still gets its line, unlike in joinedSegmentText, where it leaves no
// trace. There is no newline after the last line, and no segments give an empty string.
QString SenseVoiceContext::timestampedSegmentText(const std::vector<TimedTranscriptSegment>& segments) {
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(segments.size()));
    for (const TimedTranscriptSegment& segment : segments)
        lines.append(u'[' + formatSegmentTimestamp(segment.start) + u" --> "_s + formatSegmentTimestamp(segment.end) +
                     u"]  "_s + segment.text);
    return lines.join(u'\n');
}
