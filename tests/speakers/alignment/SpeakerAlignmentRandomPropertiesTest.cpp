// Properties of the whole speaker view over random notes written as
// sentences (English with prices and counts such as 3.50 and 1,000 inside
// them, Chinese with fullwidth punctuation and the same numbers) and random
// turns, from fixed seeds: the alignment, the stored corrections with their
// 1 ms tolerance, merges through the correction rewriting with the real key
// matching, and names in the speaker subtitles.
#include "speakers/alignment/LabelOverrideKeyMatch.h"
#include "speakers/alignment/SentencePieces.h"
#include "speakers/alignment/SpeakerLabelOverrides.h"
#include "speakers/alignment/SpeakerLabels.h"
#include "speakers/alignment/SpeakerOverrideEdits.h"
#include "speakers/alignment/SpeakerTranscriptSubtitles.h"
#include "speakers/alignment/SpeakerTurnAlignment.h"

#include "core/GraphemeClusters.h"
#include "library/record/SpeakerAttributedSegment.h"
#include "library/record/SpeakerLabelOverride.h"
#include "library/record/SpeakerTurn.h"
#include "support/PrintTo.h"
#include "text/TextCharacters.h"
#include "text/TimestampedTranscriptLines.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstdint>
#include <random>

using namespace Qt::Literals::StringLiterals;

namespace {

// Whole sentences, so that sentence ends, clause breaks and the points and
// commas of numbers stand where a real transcript has them.
const QStringList kRandomEnglishSentences{
    u"It costs 3.50 dollars."_s,
    u"We sold 1,000 tickets, then we went home."_s,
    u"Mr. Lee paid 3.50 for the tea and 1,000 for the rest!"_s,
    u"Is it 3.50 or 1,000?"_s,
    u"The train left at 3:30; nobody was on it."_s,
    u"She said \u201Cyes\u201D and walked away."_s,
    u"About 1,000 people (maybe more) came to see it."_s,
    u"Well\u2026 that was 3.50 too much."_s,
    u"Thanks"_s,
};
const QStringList kRandomChineseSentences{
    u"我们花了3.50元。"_s,
    u"今天来了1,000人，他说好的！"_s,
    u"这本书多少钱？三块五。"_s,
    u"他说：「明天见。」"_s,
    u"天气很好，我们去公园散步；然后回家吃饭。"_s,
    u"一共1,000元、3.50元和十元！"_s,
    u"好的"_s,
};
const QStringList kRandomSpeakers{u"S1"_s, u"S2"_s, u"S3"_s, u"S4"_s};

struct RandomNote {
    QList<TimedText> lines;
    QList<bool> chinese;
    QList<SpeakerTurn> turns;

    QString timedText() const {
        QString text;
        for (const TimedText& line : lines)
            text += u'[' + formatLineTime(line.startTime) + u" --> "_s + formatLineTime(line.endTime) + u"]  "_s +
                    line.text + u'\n';
        return text;
    }
};

class RandomNoteMaker {
public:
    explicit RandomNoteMaker(std::uint32_t seed) : m_random(seed) {}

    RandomNote note() {
        RandomNote note;
        const int lineCount = integer(1, 12);
        // Lines start after 1 ms, so that no key 1 ms off is negative.
        qint64 cursorMs = integer(1, 2000);
        for (int i = 0; i < lineCount; ++i) {
            const bool chinese = integer(0, 2) == 0;
            const QStringList& sentences = chinese ? kRandomChineseSentences : kRandomEnglishSentences;
            QStringList picked;
            const int count = integer(1, 5);
            for (int s = 0; s < count; ++s)
                picked.append(sentences[integer(0, int(sentences.size()) - 1)]);
            const qint64 durationMs = integer(0, 6) == 0 ? integer(400, 2000) : integer(2001, 15000);
            note.lines.append({picked.join(chinese ? QString() : u" "_s), cursorMs / 1000.0,
                               (cursorMs + durationMs) / 1000.0});
            note.chinese.append(chinese);
            cursorMs += durationMs + (integer(0, 1) == 0 ? 0 : integer(1, 1500));
        }
        const double end = cursorMs / 1000.0 + 1;
        double t = integer(0, 1) == 0 ? 0 : uniform(0, 3);
        const int speakers = integer(1, 4);
        while (t < end) {
            const double length = integer(0, 4) == 0 ? uniform(0.1, 0.8) : uniform(0.8, 8);
            note.turns.append(SpeakerTurn{QUuid::createUuid(), kRandomSpeakers[integer(0, speakers - 1)], t,
                                          t + length});
            t += length + (integer(0, 3) == 0 ? uniform(-0.4, 1.2) : 0);
        }
        return note;
    }

    int integer(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(m_random); }

private:
    std::mt19937 m_random;
};

// The units no cut may break: numbers with their points and commas, words
// of English, and every other visible character of Chinese.
QStringList randomUnitsOf(const QString& text, bool chinese) {
    static const QRegularExpression units(u"\\d+(?:[.,:]\\d+)*|[^\\s\\d]+"_s);
    QStringList found;
    for (const QRegularExpressionMatch& match : units.globalMatch(text)) {
        const QString unit = match.captured();
        if (!chinese || unit.front().isDigit()) {
            found.append(unit);
            continue;
        }
        for (QStringView character : graphemeClusters(unit))
            found.append(character.toString());
    }
    return found;
}

QStringList randomKeysOf(const QList<DiarizationManagerAlignedSegment>& pieces) {
    QStringList keys;
    for (const DiarizationManagerAlignedSegment& piece : pieces)
        keys.append(piece.projectionKey);
    return keys;
}

ProjectionKeySource randomKeySource(const RandomNote& note, std::optional<QList<SpeakerLabelOverride>> overrides) {
    ProjectionKeySource source;
    source.timestampedText = note.timedText();
    source.speakerTurns = note.turns;
    source.speakerLabelOverrides = std::move(overrides);
    return source;
}

// The program's own key matching, as the correction rewriting is given it.
SpeakerCorrectionKeyMatching randomKeyMatching() {
    SpeakerCorrectionKeyMatching matching;
    matching.resolve = [](const QStringList& overrideKeys, const QStringList& projectionKeys) {
        return LabelOverrideKeyMatch::resolve(overrideKeys, projectionKeys);
    };
    matching.matchingKeys = [](const QString& key, const QStringList& keys) {
        const LabelOverrideKeyMatch::KeyGroups groups = LabelOverrideKeyMatch::groupByFixed(keys);
        return LabelOverrideKeyMatch::matchingKeys(key, groups, groups.keys);
    };
    return matching;
}

// A current-form key with every time moved by up to 1 ms either way.
QString randomKeyOneMillisecondOff(const QString& key, RandomNoteMaker& maker) {
    QStringList parts = key.split(u':');
    for (const int at : {1, 3}) {
        QStringList times = parts[at].split(u'-');
        for (QString& time : times)
            time = QString::number(time.toLongLong() + maker.integer(-1, 1));
        parts[at] = times.join(u'-');
    }
    return parts.join(u':');
}

constexpr int kRandomNotes = 200;

} // namespace

// A cut never falls inside a number or a word, and every unit lands in one
// piece of its own line with one of the turns' speakers (none without
// turns), the line's pieces following each other inside it.
TEST(SpeakerAlignmentRandomProperties, numbersInsideSentencesAreNeverCut) {
    RandomNoteMaker maker(73501000);
    for (int n = 0; n < kRandomNotes; ++n) {
        SCOPED_TRACE(n);
        const RandomNote note = maker.note();
        QSet<QString> speakers;
        for (const SpeakerTurn& turn : note.turns)
            speakers.insert(turn.speakerId);
        const QList<DiarizationManagerAlignedSegment> pieces =
            alignTranscriptToTurns(note.timedText(), note.turns, false, std::nullopt);
        qsizetype at = 0;
        for (qsizetype i = 0; i < note.lines.size(); ++i) {
            const TimedText& line = note.lines[i];
            SCOPED_TRACE(line.text.toStdString());
            QStringList units;
            double previousEnd = line.startTime;
            // A line's pieces are the ones its own times key.
            const QString linePrefix =
                u"aligned2:%1-%2:"_s.arg(*roundedMilliseconds(line.startTime)).arg(*roundedMilliseconds(line.endTime));
            for (; at < pieces.size() && pieces[at].projectionKey.startsWith(linePrefix); ++at) {
                const DiarizationManagerAlignedSegment& piece = pieces[at];
                units += randomUnitsOf(piece.text, note.chinese[i]);
                EXPECT_GE(piece.startTime, previousEnd - 1e-9);
                EXPECT_LE(piece.startTime, piece.endTime);
                EXPECT_LE(piece.endTime, line.endTime + 1e-9);
                previousEnd = piece.endTime;
                if (speakers.isEmpty()) {
                    EXPECT_EQ(piece.speakerId, std::nullopt);
                } else {
                    EXPECT_TRUE(piece.speakerId && speakers.contains(*piece.speakerId));
                }
            }
            EXPECT_EQ(units, randomUnitsOf(line.text, note.chinese[i]));
        }
        EXPECT_EQ(at, pieces.size());
    }
}

// Keys are made of the text and the turns' times alone: the same note gives
// the same keys, whatever the turns' ids and whichever speaker has which id;
// and the names and merges a user stores, which never form a key of the
// earlier edition, leave the note's keys as they were.
TEST(SpeakerAlignmentRandomProperties, keysDependOnNothingButTheTextAndTheTurnTimes) {
    RandomNoteMaker maker(20261231);
    for (int n = 0; n < kRandomNotes; ++n) {
        SCOPED_TRACE(n);
        RandomNote note = maker.note();
        const QStringList keys = projectionKeys(randomKeySource(note, std::nullopt), std::nullopt);
        EXPECT_EQ(keys, randomKeysOf(alignTranscriptToTurns(note.timedText(), note.turns, false, std::nullopt)));

        RandomNote relabelled = note;
        QHash<QString, QString> permutation;
        QStringList shuffled = kRandomSpeakers;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(std::uint32_t(n)));
        for (qsizetype s = 0; s < kRandomSpeakers.size(); ++s)
            permutation.insert(kRandomSpeakers[s], shuffled[s]);
        for (SpeakerTurn& turn : relabelled.turns) {
            turn.id = QUuid::createUuid();
            turn.speakerId = permutation.value(turn.speakerId);
        }
        EXPECT_EQ(projectionKeys(randomKeySource(relabelled, std::nullopt), std::nullopt), keys);

        std::optional<QList<SpeakerLabelOverride>> overrides;
        const SpeakerCorrectionKeyMatching matching = randomKeyMatching();
        for (int merge = 0; merge < 3; ++merge) {
            const QList<DiarizationManagerAlignedSegment> current = applySpeakerLabelOverrides(
                alignTranscriptToTurns(note.timedText(), note.turns, false, std::nullopt), overrides);
            overrides = overridesAfterMerge(kRandomSpeakers[maker.integer(0, 3)], kRandomSpeakers[maker.integer(0, 3)],
                                            overrides, current, matching);
            EXPECT_EQ(projectionKeys(randomKeySource(note, overrides), std::nullopt), keys);
        }
    }
}

// Merging one speaker into another, again and again, with some pieces
// already moved: every piece that showed the merged speaker shows the
// target, every other piece keeps what it showed, and nothing else of a
// piece changes.
TEST(SpeakerAlignmentRandomProperties, mergesShowTheTargetWhereTheSourceWas) {
    RandomNoteMaker maker(909);
    const SpeakerCorrectionKeyMatching matching = randomKeyMatching();
    for (int n = 0; n < kRandomNotes; ++n) {
        SCOPED_TRACE(n);
        const RandomNote note = maker.note();
        const QList<DiarizationManagerAlignedSegment> base =
            alignTranscriptToTurns(note.timedText(), note.turns, false, std::nullopt);
        QList<SpeakerLabelOverride> moves;
        for (int m = maker.integer(0, 3); m > 0; --m)
            moves.append({base[maker.integer(0, int(base.size()) - 1)].projectionKey,
                          kRandomSpeakers[maker.integer(0, 3)]});
        std::optional<QList<SpeakerLabelOverride>> overrides =
            moves.isEmpty() ? std::nullopt : std::optional<QList<SpeakerLabelOverride>>(moves);
        for (int merge = 0; merge < 4; ++merge) {
            const QString source = kRandomSpeakers[maker.integer(0, 3)];
            const QString target = kRandomSpeakers[maker.integer(0, 3)];
            SCOPED_TRACE((source + u"->"_s + target).toStdString());
            const QList<DiarizationManagerAlignedSegment> before = applySpeakerLabelOverrides(base, overrides);
            overrides = overridesAfterMerge(source, target, overrides, before, matching);
            const QList<DiarizationManagerAlignedSegment> after = applySpeakerLabelOverrides(base, overrides);
            ASSERT_EQ(after.size(), before.size());
            for (qsizetype i = 0; i < before.size(); ++i) {
                DiarizationManagerAlignedSegment expected = before[i];
                if (expected.speakerId == source)
                    expected.speakerId = target;
                EXPECT_EQ(after[i], expected);
            }
        }
    }
}

// Corrections stored under keys whose every time is up to 1 ms off, as a
// rebuilt timeline may leave them, still find their pieces and only those.
TEST(SpeakerAlignmentRandomProperties, correctionsOneMillisecondOffStillApply) {
    RandomNoteMaker maker(4711);
    for (int n = 0; n < kRandomNotes; ++n) {
        SCOPED_TRACE(n);
        const RandomNote note = maker.note();
        const QList<DiarizationManagerAlignedSegment> base =
            alignTranscriptToTurns(note.timedText(), note.turns, false, std::nullopt);
        QList<SpeakerLabelOverride> corrections;
        QHash<QString, QString> moved;
        for (const DiarizationManagerAlignedSegment& piece : base) {
            if (maker.integer(0, 2) != 0)
                continue;
            const QString target = u"named-"_s + QString::number(piece.id);
            corrections.append({randomKeyOneMillisecondOff(piece.projectionKey, maker), target});
            moved.insert(piece.projectionKey, target);
        }
        const QList<DiarizationManagerAlignedSegment> applied = applySpeakerLabelOverrides(base, corrections);
        ASSERT_EQ(applied.size(), base.size());
        for (qsizetype i = 0; i < base.size(); ++i) {
            DiarizationManagerAlignedSegment expected = base[i];
            if (moved.contains(expected.projectionKey)) {
                expected.speakerId = moved.value(expected.projectionKey);
                // A piece of a note without turns takes it as its first speaker too.
                if (!expected.originalSpeakerId)
                    expected.originalSpeakerId = expected.speakerId;
            }
            EXPECT_EQ(applied[i], expected);
        }
    }
}

// Names given to speakers change the labels of the speaker subtitles and
// nothing else: with the voice tags taken out, the document is the one
// without names, and each tag carries the piece's name escaped.
TEST(SpeakerAlignmentRandomProperties, namesChangeOnlyTheVoiceTags) {
    RandomNoteMaker maker(5150);
    static const QRegularExpression voiceTag(u"<v [^>]*>"_s);
    for (int n = 0; n < kRandomNotes; ++n) {
        SCOPED_TRACE(n);
        const RandomNote note = maker.note();
        const QList<DiarizationManagerAlignedSegment> pieces =
            alignTranscriptToTurns(note.timedText(), note.turns, false, std::nullopt);
        QMap<QString, QString> names;
        for (const QString& speaker : kRandomSpeakers) {
            if (maker.integer(0, 1) == 0)
                names.insert(speaker, u"<%1 & co>"_s.arg(speaker));
        }
        const QString plain = formatSpeakerTranscript(pieces, note.turns, std::nullopt, false);
        const QString named = formatSpeakerTranscript(pieces, note.turns, names, false);
        EXPECT_EQ(QString(named).remove(voiceTag), QString(plain).remove(voiceTag));
        for (const DiarizationManagerAlignedSegment& piece : pieces) {
            if (piece.speakerId && names.contains(*piece.speakerId)) {
                EXPECT_TRUE(named.contains(u"<v &lt;%1 &amp; co&gt;>"_s.arg(*piece.speakerId)));
            }
        }
    }
}
