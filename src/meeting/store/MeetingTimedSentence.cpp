/*
 * Stores timed sentences in two forms. The JSON form keeps each sentence's text with its times in
 * seconds. The compact string keeps only lengths and millisecond times, plus a fingerprint of the
 * full text, and the sentences are cut out of that text again when it is decoded. Decoding
 * therefore needs the same text that was encoded, and both directions end in nullopt, never a
 * partial list, when something does not fit.
 */
#include "meeting/store/MeetingTimedSentence.h"

#include "core/GraphemeClusters.h"
#include "core/StoredJson.h"
#include "meeting/store/MeetingWordTiming.h"
#include "text/TextCharacters.h"

#include <cmath>
#include <cstdint>

using namespace StoredJson;
using namespace Qt::Literals::StringLiterals;

namespace {

// Larger millisecond values would no longer be exact in a double.
constexpr double kLargestStoredMilliseconds = 1e12;

// Counts grapheme clusters, not UTF-16 units: a letter with a combining accent is one, and "a b"
// gives 2.
qsizetype nonWhitespaceCharacterCount(QStringView text) {
    qsizetype count = 0;
    for (const QStringView character : graphemeClusters(text))
        if (!isWhitespaceCharacter(character))
            ++count;
    return count;
}

// Halves away from zero; none when the value cannot be stored.
std::optional<qint64> storedMilliseconds(double seconds) {
    // 0.0625 s is 62.5 ms and becomes 63. The range test has to come before the cast below,
    // because converting a NaN or an oversized double to an integer is undefined.
    const double milliseconds = std::round(seconds * 1000.0);
    if (!std::isfinite(milliseconds) || std::fabs(milliseconds) > kLargestStoredMilliseconds)
        return std::nullopt;
    return static_cast<qint64>(milliseconds);
}

// A plain decimal: digits only, no sign, no spaces.
std::optional<qint64> storedDecimal(QStringView text) {
    // Eighteen digits stay below the qint64 maximum of about 9.2e18, so the loop cannot overflow.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

QJsonObject MeetingTimedSentence::toJson() const {
    QJsonObject object;
    put(object, u"text", text);
    put(object, u"start", startTime);
    put(object, u"end", endTime);
    return object;
}

MeetingTimedSentence MeetingTimedSentence::fromJson(const QJsonObject& object) {
    return {requireString(object, u"text"), requireDouble(object, u"start"), requireDouble(object, u"end")};
}

QJsonArray meetingSentencesJson(const QList<MeetingTimedSentence>& sentences) {
    QJsonArray array;
    for (const MeetingTimedSentence& sentence : sentences)
        array.append(sentence.toJson());
    return array;
}

// An absent array gives nullopt and an empty one an empty list. A single bad element throws for
// the whole array.
std::optional<QList<MeetingTimedSentence>> readMeetingSentences(const QJsonObject& object, QStringView key) {
    const std::optional<QJsonArray> array = readArray(object, key);
    if (!array)
        return std::nullopt;
    QList<MeetingTimedSentence> sentences;
    for (const QJsonValue& value : *array) {
        if (!value.isObject())
            throw StoredJsonError(key.toString(), u"not an object"_s);
        sentences.append(MeetingTimedSentence::fromJson(value.toObject()));
    }
    return sentences;
}

namespace MeetingWordTimingAligner {

// 64-bit FNV-1a over the UTF-8 bytes, as 16 lowercase hex digits with leading zeros. The result is
// stored and compared as text, so a change to the hash or its format makes strings already stored
// fail to decode.
QString textFingerprint(QStringView text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char byte : text.toUtf8()) {
        // Where char is signed, a byte above 0x7F would otherwise be sign-extended and flip the
        // upper bits of the hash.
        hash ^= static_cast<std::uint8_t>(byte);
        hash *= 0x100000001b3ULL;
    }
    return QString::asprintf("%016llx", static_cast<unsigned long long>(hash));
}

// Each sentence becomes "length:start-end", the length in grapheme clusters of `text`. For "Hi
// you. Ok" with sentences at 0-1.5 s and 1.5-2 s, the first needs 6 non-blank clusters, reaches
// position 7 and takes the following space: "8:0-1500". The second gives "2:1500-2000".
std::optional<QString> encodeSentenceTimes(const QList<MeetingTimedSentence>& sentences, QStringView text) {
    if (!sentencesMatch(sentences, text, 0, 0, true))
        return std::nullopt;
    const QList<QStringView> characters = graphemeClusters(text);
    const qsizetype count = characters.size();
    const auto slice = [&](qsizetype from, qsizetype to) {
        QString joined;
        for (qsizetype at = from; at < to; ++at)
            joined += characters[at];
        return joined;
    };
    QStringList items;
    qsizetype cursor = 0;
    for (qsizetype index = 0; index < sentences.size(); ++index) {
        const MeetingTimedSentence& sentence = sentences[index];
        qsizetype wanted = nonWhitespaceCharacterCount(sentence.text);
        qsizetype end = cursor;
        while (wanted > 0) {
            if (end >= count)
                return std::nullopt;
            if (!isWhitespaceCharacter(characters[end]))
                --wanted;
            ++end;
        }
        // The last sentence takes everything left, and the others take the blanks after them, so
        // the lengths add up to the whole text, as the decoder demands.
        if (index + 1 == sentences.size()) {
            end = count;
        } else {
            while (end < count && isWhitespaceCharacter(characters[end]))
                ++end;
        }
        // Equal counts do not prove equal characters, so the slice is compared with the sentence
        // it stands for; the decoder will rebuild the text from this same slice.
        if (normalizedSentenceText(slice(cursor, end)) != sentence.text)
            return std::nullopt;
        const std::optional<qint64> start = storedMilliseconds(sentence.startTime);
        const std::optional<qint64> stop = storedMilliseconds(sentence.endTime);
        if (!start || !stop)
            return std::nullopt;
        items.append(QString::number(end - cursor) + u':' + QString::number(*start) + u'-' + QString::number(*stop));
        cursor = end;
    }
    return u"1|"_s + textFingerprint(text) + u'|' + items.join(u',');
}

std::optional<QList<MeetingTimedSentence>> decodeSentenceTimes(QStringView stored, QStringView text) {
    // The fingerprint ties the string to one exact text: after any edit the lengths could cut in
    // the wrong places, so the times are dropped.
    const QList<QStringView> fields = stored.split(u'|');
    if (fields.size() != 3 || fields[0] != u"1" || fields[1] != textFingerprint(text))
        return std::nullopt;
    const QList<QStringView> characters = graphemeClusters(text);
    const qsizetype count = characters.size();
    QList<MeetingTimedSentence> sentences;
    qsizetype cursor = 0;
    for (const QStringView item : fields[2].split(u',', Qt::SkipEmptyParts)) {
        const QList<QStringView> parts = item.split(u':', Qt::SkipEmptyParts);
        if (parts.size() != 2)
            return std::nullopt;
        const std::optional<qint64> length = storedDecimal(parts[0]);
        // Keeps the loop below inside `characters`: at cursor 8 of 10, a length of 3 is refused.
        if (!length || *length <= 0 || *length > count - cursor)
            return std::nullopt;
        const QList<QStringView> times = parts[1].split(u'-', Qt::SkipEmptyParts);
        if (times.size() != 2)
            return std::nullopt;
        const std::optional<qint64> start = storedDecimal(times[0]);
        const std::optional<qint64> end = storedDecimal(times[1]);
        // Testing the end against the limit covers the start too, which is no larger. Equal times
        // are accepted.
        if (!start || !end || *start > *end || double(*end) > kLargestStoredMilliseconds)
            return std::nullopt;
        QString piece;
        for (qsizetype at = cursor; at < cursor + *length; ++at)
            piece += characters[at];
        const QString sentenceText = normalizedSentenceText(piece);
        if (sentenceText.isEmpty())
            return std::nullopt;
        sentences.append({sentenceText, double(*start) / 1000.0, double(*end) / 1000.0});
        cursor += *length;
    }
    // Clusters left over mean the items do not describe the whole text. The match test is the one
    // the encoder applies, now run on the rebuilt sentences with their times rounded to
    // milliseconds.
    if (cursor != count || !sentencesMatch(sentences, text, 0, 0, true))
        return std::nullopt;
    return sentences;
}

} // namespace MeetingWordTimingAligner
