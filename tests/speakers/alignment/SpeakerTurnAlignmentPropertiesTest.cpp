/*
 * Checks the alignment of transcript lines to speaker turns on random notes, by rules that must
 * hold for every note rather than by fixed results. A seeded generator makes lines and turns, the
 * lines are printed as timestamped text, and the pieces that come back are grouped by line again.
 * Each group must then hold the line's text once, in order and inside its span. The tests differ
 * in how the alignment is called: plainly, in its earlier edition, or with the raw text beside an
 * edited one.
 */
#include "speakers/alignment/SpeakerTurnAlignment.h"

#include "core/GraphemeClusters.h"
#include "library/record/SpeakerTurn.h"
#include "support/PrintTo.h"
#include "text/TextCharacters.h"
#include "text/TimestampedTranscriptLines.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cmath>
#include <cstdint>
#include <random>

using namespace Qt::Literals::StringLiterals;

namespace {

// Words of at most five characters and one mark after them, so that every
// break window holds a space and a cut never has to fall inside a word.
const QStringList kGeneratedEnglishWords{
    u"we"_s,   u"met"_s,  u"at"_s,  u"noon"_s,  u"then"_s, u"it"_s,  u"rains"_s, u"so"_s,    u"the"_s,
    u"cost"_s, u"was"_s,  u"3.50"_s, u"1,000"_s, u"ok"_s,  u"yes"_s, u"Mr."_s,  u"you"_s,   u"and"_s,
    u"home"_s, u"(see)"_s, u"I"_s,  u"said"_s,  u"\u201Cno\u201D"_s,
};
const QStringList kGeneratedEnglishMarks{u"."_s, u","_s, u"?"_s, u"!"_s, u";"_s, u":"_s, u"\u2026"_s};
// Every character here is a single UTF-16 unit, so picking one by index gives a whole character.
const QString kGeneratedChinese = u"我们今天去公园看花他说好的然后回家吃饭天气很不错"_s;
const QStringList kGeneratedChineseMarks{u"\uFF0C"_s, u"\u3002"_s, u"\uFF1F"_s, u"\uFF01"_s, u"\u3001"_s,
                                         u"\uFF1A"_s, u"\u300D"_s, u"\uFF1B"_s};

struct GeneratedLine {
    TimedText line;
    // Decides how the line is compared later: Chinese text has no spaces, so it is counted by
    // character and not by word.
    bool chinese = false;
};

struct GeneratedNote {
    QList<GeneratedLine> lines;
    QList<SpeakerTurn> turns;

    QList<TimedText> timedLines() const {
        QList<TimedText> timed;
        for (const GeneratedLine& generated : lines)
            timed.append(generated.line);
        return timed;
    }
};

// Each draw moves the one random engine on, so adding, removing or reordering a draw changes every
// note after it under the same seed.
class NoteGenerator {
public:
    explicit NoteGenerator(std::uint32_t seed) : m_random(seed) {}

    GeneratedNote note() {
        GeneratedNote note;
        const int lineCount = integer(1, 14);
        // Times are summed in whole milliseconds and divided only when stored, so no rounding
        // error builds up from line to line. A cursor of 1500 and a duration of 2500 give a line
        // from 1.5 to 4.0.
        qint64 cursorMs = integer(0, 2000);
        for (int i = 0; i < lineCount; ++i) {
            const qint64 durationMs = chance(0.15) ? integer(300, 2000) : integer(2001, 12000);
            const bool chinese = chance(0.35);
            note.lines.append({{chinese ? chineseText() : englishText(), cursorMs / 1000.0,
                                (cursorMs + durationMs) / 1000.0},
                               chinese});
            // Half of the lines follow the one before directly, the others after a gap of up to
            // 1.5 s. The step is never negative, so lines cannot overlap, which the grouping by
            // line relies on.
            cursorMs += durationMs + (chance(0.5) ? 0 : integer(1, 1500));
        }
        // Turns cover the note with gaps and the odd overlap, in time order
        // mostly; a few are shorter than the 0.7 s the cuts need.
        const double end = cursorMs / 1000.0 + 2;
        double t = chance(0.5) ? 0 : uniform(0, 3);
        const int speakers = integer(1, 4);
        // The 5 % chance is drawn before the first turn too, so a note may have no turns at all,
        // and the last turn may end well before the text does.
        while (t < end && !chance(0.05)) {
            const double length = chance(0.2) ? uniform(0.1, 0.8) : uniform(0.8, 9);
            // All turns share the null id, so the pieces cannot depend on it. Not every speaker up
            // to the drawn count needs to occur.
            note.turns.append(SpeakerTurn{QUuid(), u"S"_s + QString::number(integer(1, speakers)), t, t + length});
            // The shift can exceed a short turn: after one of 0.2 s, a shift of -0.5 starts the
            // next turn 0.3 s before this one began.
            t += length + (chance(0.3) ? uniform(-0.5, 1.5) : 0);
        }
        return note;
    }

    // Both bounds are included, hence the "size - 1" where a list is indexed. How the
    // distributions map engine output to values is up to the standard library, so a seed may give
    // other notes on another platform.
    int integer(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(m_random); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }

    QString englishText() {
        QStringList words;
        const int count = integer(2, 25);
        for (int i = 0; i < count; ++i) {
            // A mark is joined to its word without a space, so splitting the line at spaces gives
            // back exactly the words chosen here.
            QString word = kGeneratedEnglishWords[integer(0, int(kGeneratedEnglishWords.size()) - 1)];
            if (chance(0.2))
                word += kGeneratedEnglishMarks[integer(0, int(kGeneratedEnglishMarks.size()) - 1)];
            words.append(word);
        }
        return words.join(u' ');
    }

    QString chineseText() {
        QString text;
        const int count = integer(3, 40);
        for (int i = 0; i < count; ++i) {
            text += kGeneratedChinese[integer(0, int(kGeneratedChinese.size()) - 1)];
            if (chance(0.15))
                text += kGeneratedChineseMarks[integer(0, int(kGeneratedChineseMarks.size()) - 1)];
            // A number in running Chinese text offers the cuts a full stop that ends no sentence.
            if (chance(0.03))
                text += u"3.50"_s;
        }
        return text;
    }

private:
    std::mt19937 m_random;
};

QString generatedTimedText(const QList<TimedText>& lines) {
    QString text;
    for (const TimedText& line : lines)
        text += u'[' + formatLineTime(line.startTime) + u" --> "_s + formatLineTime(line.endTime) + u"]  "_s +
                line.text + u'\n';
    return text;
}

// The units that must each land in exactly one piece: words for spaced
// text, characters for Chinese, and in the earlier edition's cuts, which
// may fall inside a number, characters for every text.
QStringList generatedUnitsOf(const QString& text, bool byCharacter) {
    QStringList units;
    // Empty parts are skipped, so a space lost or trimmed at a cut makes no difference. "3.50 ok"
    // is two units by word and six by character.
    if (!byCharacter)
        return text.split(u' ', Qt::SkipEmptyParts);
    for (QStringView character : graphemeClusters(text)) {
        if (!isWhitespaceCharacter(character))
            units.append(character.toString());
    }
    return units;
}

// Joins the units in the order of the pieces, so a swapped, lost or doubled one shows when
// compared with the line.
QStringList generatedUnitsOfPieces(const QList<DiarizationManagerAlignedSegment>& pieces, bool byCharacter) {
    QStringList units;
    for (const DiarizationManagerAlignedSegment& piece : pieces)
        units += generatedUnitsOf(piece.text, byCharacter);
    return units;
}

// Groups a note's segments by the line whose span holds them, in order:
// generated lines never overlap, so a piece of one line never fits into an
// earlier one. A segment no line holds is left out, which the callers see
// as a missing piece.
QList<QList<DiarizationManagerAlignedSegment>> generatedSegmentsByLine(const QList<TimedText>& lines,
                                                              const QList<DiarizationManagerAlignedSegment>& segments) {
    constexpr double kSlack = 1e-9;
    QList<QList<DiarizationManagerAlignedSegment>> byLine(lines.size());
    qsizetype line = 0;
    for (const DiarizationManagerAlignedSegment& segment : segments) {
        while (line < lines.size() && !(lines[line].startTime - kSlack <= segment.startTime &&
                                        segment.endTime <= lines[line].endTime + kSlack))
            ++line;
        // A segment that fits nowhere uses up the remaining lines, so those after it are left out
        // as well.
        if (line == lines.size())
            break;
        byLine[line].append(segment);
    }
    return byLine;
}

// Holds for one line and its group of pieces: same text, ordered times within the line, and a
// speaker that is known when there are turns. `byCharacter` must suit the text, or a cut within a
// unit is reported as lost text.
void expectGeneratedPiecesFillTheirLine(const TimedText& line, const QList<DiarizationManagerAlignedSegment>& pieces,
                               bool byCharacter, const QSet<QString>& speakers) {
    EXPECT_EQ(generatedUnitsOfPieces(pieces, byCharacter), generatedUnitsOf(line.text, byCharacter));
    // Guards front() and back() below. ASSERT leaves just this helper; the calling test goes on
    // with its next line.
    ASSERT_FALSE(pieces.isEmpty());
    constexpr double kSlack = 1e-9;
    EXPECT_GE(pieces.front().startTime, line.startTime - kSlack);
    EXPECT_LE(pieces.back().endTime, line.endTime + kSlack);
    for (qsizetype k = 0; k < pieces.size(); ++k) {
        const DiarizationManagerAlignedSegment& piece = pieces[k];
        EXPECT_LE(piece.startTime, piece.endTime + kSlack);
        if (k > 0) {
            // Pieces may touch or leave a gap, but not overlap by more than the slack.
            EXPECT_LE(pieces[k - 1].endTime, piece.startTime + kSlack);
        }
        // The tests here pass no speaker corrections, so the shown speaker has to be the diarized
        // one.
        EXPECT_EQ(piece.speakerId, piece.originalSpeakerId);
        if (speakers.isEmpty()) {
            EXPECT_EQ(piece.speakerId, std::nullopt);
        } else {
            // With turns present every piece needs a speaker, even one that lies in a gap between
            // turns.
            EXPECT_TRUE(piece.speakerId && speakers.contains(*piece.speakerId));
        }
    }
}

QSet<QString> generatedSpeakersOf(const QList<SpeakerTurn>& turns) {
    QSet<QString> speakers;
    for (const SpeakerTurn& turn : turns)
        speakers.insert(turn.speakerId);
    return speakers;
}

QStringList generatedKeysOf(const QList<DiarizationManagerAlignedSegment>& segments) {
    QStringList keys;
    for (const DiarizationManagerAlignedSegment& segment : segments)
        keys.append(segment.projectionKey);
    return keys;
}

constexpr int kGeneratedNotes = 300;

} // namespace

// Every word lands in exactly one piece with one speaker, a line's pieces
// follow each other inside it, the ids count the pieces, and the keys depend
// on nothing but the text and the turns' times.
TEST(SpeakerTurnAlignment, piecesOfRandomNotesCoverTheirLinesInOrder) {
    // The seed is fixed, so a failure comes back on the next run, and the traced `n` tells which
    // note caused it.
    NoteGenerator generator(20261230);
    for (int n = 0; n < kGeneratedNotes; ++n) {
        const GeneratedNote note = generator.note();
        SCOPED_TRACE(n);
        const QList<TimedText> lines = note.timedLines();
        const QString text = generatedTimedText(lines);
        // The same text is also aligned without turns, where the pieces must still cover it but
        // have no speaker.
        for (const bool withTurns : {true, false}) {
            const QList<SpeakerTurn> turns = withTurns ? note.turns : QList<SpeakerTurn>();
            const QList<DiarizationManagerAlignedSegment> segments =
                alignTranscriptToTurns(text, turns, false, std::nullopt);
            // The ids count through the whole note and do not start again at each line.
            for (qsizetype i = 0; i < segments.size(); ++i)
                EXPECT_EQ(segments[i].id, i);
            const QList<QList<DiarizationManagerAlignedSegment>> byLine = generatedSegmentsByLine(lines, segments);
            qsizetype grouped = 0;
            for (qsizetype i = 0; i < lines.size(); ++i) {
                SCOPED_TRACE(lines[i].text.toStdString());
                expectGeneratedPiecesFillTheirLine(lines[i], byLine[i], note.lines[i].chinese,
                                                   generatedSpeakersOf(turns));
                grouped += byLine[i].size();
            }
            // Finds segments that the grouping left out because no line holds them; the checks by
            // line would not see an extra one at the end.
            EXPECT_EQ(grouped, segments.size());
            const QStringList keys = generatedKeysOf(segments);
            // A repeated key would make the set smaller than the list. Keys must be unique within
            // a note, as a correction finds its piece by key.
            EXPECT_EQ(QSet<QString>(keys.cbegin(), keys.cend()).size(), keys.size());
            // A second call must give equal pieces, so no random id or leftover state may enter
            // the result.
            EXPECT_EQ(alignTranscriptToTurns(text, turns, false, std::nullopt), segments);
        }

        // Renaming the speakers changes speakers only.
        QList<SpeakerTurn> renamed = note.turns;
        for (SpeakerTurn& turn : renamed)
            turn.speakerId = u"renamed-"_s + turn.speakerId;
        QList<DiarizationManagerAlignedSegment> expected = alignTranscriptToTurns(text, note.turns, false, {});
        // The expected pieces keep the keys, cuts and times found under the old names, so equality
        // shows that none of these contain or depend on a speaker id.
        for (DiarizationManagerAlignedSegment& segment : expected) {
            if (segment.speakerId)
                segment.speakerId = u"renamed-"_s + *segment.speakerId;
            segment.originalSpeakerId = segment.speakerId;
        }
        EXPECT_EQ(alignTranscriptToTurns(text, renamed, false, std::nullopt), expected);
    }
}

TEST(SpeakerTurnAlignment, legacyPiecesOfRandomNotesKeepEveryCharacterOnce) {
    NoteGenerator generator(1651);
    for (int n = 0; n < kGeneratedNotes; ++n) {
        const GeneratedNote note = generator.note();
        SCOPED_TRACE(n);
        const QList<TimedText> lines = note.timedLines();
        // The `true` selects the earlier edition of the alignment, whose keys are built from a
        // piece's position and times.
        const QList<DiarizationManagerAlignedSegment> segments =
            alignTranscriptToTurns(generatedTimedText(lines), note.turns, true, std::nullopt);
        // The position counts through the whole note, so the key of a piece changes when an
        // earlier line gains or loses a piece.
        for (qsizetype i = 0; i < segments.size(); ++i)
            EXPECT_EQ(segments[i].projectionKey,
                      legacyProjectionKey(i, segments[i].startTime, segments[i].endTime));
        const QList<QList<DiarizationManagerAlignedSegment>> byLine = generatedSegmentsByLine(lines, segments);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(lines[i].text.toStdString());
            expectGeneratedPiecesFillTheirLine(lines[i], byLine[i], true, generatedSpeakersOf(note.turns));
        }
    }
}

// Against the raw text, an edit that changes the words of some lines keeps
// every other line's pieces as they were, and an edit that cuts a line in
// two gives each half one piece inside the line.
TEST(SpeakerTurnAlignment, editsOfRandomNotesKeepTheKeysOfUntouchedLines) {
    NoteGenerator generator(4242);
    for (int n = 0; n < kGeneratedNotes; ++n) {
        const GeneratedNote note = generator.note();
        if (note.turns.isEmpty())
            continue;
        SCOPED_TRACE(n);
        const QList<TimedText> rawLines = note.timedLines();
        const QString raw = generatedTimedText(rawLines);
        // The pieces before the edit, kept by raw line as the measure for lines the edit leaves
        // alone.
        const QList<QList<DiarizationManagerAlignedSegment>> rawByLine =
            generatedSegmentsByLine(rawLines, alignTranscriptToTurns(raw, note.turns, false, std::nullopt));

        QList<TimedText> edited;
        QList<bool> editedByCharacter;
        QList<qsizetype> untouched;
        for (qsizetype i = 0; i < rawLines.size(); ++i) {
            TimedText line = rawLines[i];
            // 0 rewrites the words, 1 splits the line, and 2 or 3 leave it alone. A line of one
            // second or less that draws 1 is left alone too.
            const int edit = generator.integer(0, 3);
            if (edit == 0) {
                line.text = note.lines[i].chinese ? generator.chineseText() : generator.englishText();
            } else if (edit == 1 && line.endTime - line.startTime > 1) {
                // The middle is rounded to whole milliseconds like the other times: 1.5 and 4.2
                // add up to 5.7, times 500 is 2850, which gives 2.85. Both halves use this value,
                // so they meet without gap or overlap.
                const double middle = std::round((line.startTime + line.endTime) * 500.0) / 1000.0;
                edited.append({u"first half"_s, line.startTime, middle});
                editedByCharacter.append(false);
                // The first half is already in the list; the second takes the place of the line
                // and is appended below with the rest.
                line = {u"second half"_s, middle, line.endTime};
            } else {
                // Read before the append, so the size is the position this line is about to get.
                untouched.append(edited.size());
            }
            // The halves are English even when the raw line was Chinese, so both are compared by
            // word. One flag goes in for each edited line, keeping the two lists in step.
            editedByCharacter.append(note.lines[i].chinese && line.text != u"second half"_s);
            edited.append(line);
        }
        // Passing the raw text as the last argument is what lets unchanged lines keep their
        // pieces.
        const QList<DiarizationManagerAlignedSegment> segments =
            alignTranscriptToTurns(generatedTimedText(edited), note.turns, false, raw);
        const QList<QList<DiarizationManagerAlignedSegment>> byLine = generatedSegmentsByLine(edited, segments);
        for (qsizetype i = 0; i < edited.size(); ++i) {
            SCOPED_TRACE(edited[i].text.toStdString());
            expectGeneratedPiecesFillTheirLine(edited[i], byLine[i], editedByCharacter[i],
                                               generatedSpeakersOf(note.turns));
        }
        qsizetype rawLine = 0;
        for (qsizetype i : untouched) {
            // Untouched lines come in raw order with their times copied, so exact comparison is
            // enough and the search can go on from the last match. It ends because each of them
            // has its raw line.
            while (rawLines[rawLine].startTime != edited[i].startTime ||
                   rawLines[rawLine].endTime != edited[i].endTime)
                ++rawLine;
            QList<DiarizationManagerAlignedSegment> expected = rawByLine[rawLine];
            QList<DiarizationManagerAlignedSegment> actual = byLine[i];
            // Ids count through the whole note and shift when an earlier line gives more or fewer
            // pieces, so they are cleared on both sides. Keys, speakers, words and times must
            // still be equal.
            for (DiarizationManagerAlignedSegment& segment : expected)
                segment.id = 0;
            for (DiarizationManagerAlignedSegment& segment : actual)
                segment.id = 0;
            EXPECT_EQ(actual, expected);
        }
    }
}
