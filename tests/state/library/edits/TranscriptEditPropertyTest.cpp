// Random timed transcripts edited at random and saved, once or in chains:
// every save stores the edit, every stored line reads back, a rebuilt
// timeline carries only the engine's own times, and the projection gives up
// only where a meeting's change is too long to align. Seeded, so a failure
// repeats.
#include "state/VirevidState.h"
#include "state/library/LibraryState.h"

#include "state/StateHarness.h"
#include "core/GraphemeClusters.h"
#include "library/record/Message.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "text/TextCharacters.h"
#include "text/TimestampedTranscriptLines.h"

#include <QSet>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace Qt::Literals::StringLiterals;

namespace {

// The words are chosen to be awkward. The repeated one gives the alignment several equal matches,
// and with combining marks or emoji one character takes several UTF-16 units: the ninth word has
// six units but four characters. Code that mixed up the two counts would cut inside a character.
const QStringList kWords{u"the"_s,        u"meeting"_s,          u"starts"_s,          u"we"_s,
                         u"review"_s,     u"yes"_s,              u"yes"_s,             u"caf\u00e9"_s,
                         u"de\u0301ja\u0300"_s, u"\u043f\u0440\u0438\u0432\u0435\u0442"_s, u"\u4f1a\u8bae"_s,
                         u"\U0001F44D\U0001F3FD"_s, u"\U0001F1E9\U0001F1EA"_s, u"42"_s, u"na\u00efve"_s};
// Compared with whole log lines, so it must equal the logged text exactly. If it did not, rebuilt
// saves would be taken for patched ones and checked by the wrong rule.
const QString kRebuilt = u"[Projection] timeline rebuilt from the transcript"_s;
// The limit is inclusive: a differing stretch of exactly 10'000 characters must still be aligned,
// and a longer one is given up for a meeting.
constexpr qsizetype kLongestAlignedMeetingChange = 10'000;

// Splits by grapheme cluster, so an index into the list is a character position of the kind the
// edit ranges use.
QStringList characters(const QString& text) {
    QStringList list;
    for (const QStringView character : graphemeClusters(text))
        list.append(character.toString());
    return list;
}

// How many characters each text keeps between the two texts' common
// beginning and common end.
std::pair<qsizetype, qsizetype> differingMiddles(const QString& a, const QString& b) {
    const QStringList x = characters(a);
    const QStringList y = characters(b);
    qsizetype prefix = 0;
    while (prefix < x.size() && prefix < y.size() && x[prefix] == y[prefix])
        ++prefix;
    qsizetype suffix = 0;
    // The end may use only what the beginning has left over, or shared characters would be counted
    // twice. For "aa" and "a" the beginning takes one character, nothing is left of the shorter
    // text, and the result is 1 and 0; without the bound it would be 0 and -1.
    while (suffix < x.size() - prefix && suffix < y.size() - prefix &&
           x[x.size() - 1 - suffix] == y[y.size() - 1 - suffix])
        ++suffix;
    return {x.size() - prefix - suffix, y.size() - prefix - suffix};
}

// The text after an edit, and the range it claims to have replaced. The range counts characters of
// the text before the edit and excludes its end.
struct Edit {
    QString text;
    std::optional<CharacterRange> range;
};

// All random choices come from one engine in a fixed order, so adding or removing a single draw
// changes everything generated after it. The standard does not fix the numbers its distributions
// give, so a failing round repeats only with the same standard library.
class Generator {
public:
    explicit Generator(std::uint32_t seed) : m_random(seed) {}

    // Gives 0 to n - 1. For n of 0 or less it gives 0, since a distribution with its upper bound
    // below the lower one is not allowed.
    qsizetype below(qsizetype n) { return std::uniform_int_distribution<qsizetype>(0, std::max<qsizetype>(n, 1) - 1)(m_random); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }

    QString words(qsizetype count) {
        QStringList list;
        for (qsizetype i = 0; i < count; ++i)
            list.append(kWords[below(kWords.size())]);
        return list.join(u' ');
    }
    // Typed text of exactly `length` characters (a word and blanks).
    QString typed(qsizetype length) {
        QString text;
        qsizetype count = 0;
        while (count < length) {
            // Every sixth character is a blank, so a length of 7 gives "aaaaa a". Each piece is
            // one character and one UTF-16 unit.
            const QString piece = count % 6 == 5 ? u" "_s : u"a"_s;
            text += piece;
            ++count;
        }
        return text;
    }

    // A note's raw text and its timed lines, one line per sentence.
    std::pair<QString, QString> transcript() {
        QStringList lines;
        QString raw;
        double at = 0;
        // At least two lines, so that an edit can cross from one to the next.
        const qsizetype count = 2 + below(14);
        for (qsizetype i = 0; i < count; ++i) {
            QString line = words(1 + below(8));
            line[0] = line[0].toUpper();
            line += chance(0.5) ? u"."_s : u"?"_s;
            // A line lasts 0.5 to 4.4 s, and the next begins 0 to 0.4 s after its end, so lines
            // may touch but never overlap.
            const double length = 0.5 + double(below(40)) / 10;
            lines.append(u'[' + formatLineTime(at) + u" --> "_s + formatLineTime(at + length) + u"] "_s + line);
            at += length + double(below(5)) / 10;
            // In the raw text the sentences are parted by a blank, a line break or an empty line,
            // whereas the timed text has one line for each. The two therefore cannot be matched by
            // counting line breaks.
            if (i > 0)
                raw += chance(0.7) ? u" "_s : (chance(0.5) ? u"\n"_s : u"\n\n"_s);
            raw += line;
        }
        return {raw, lines.join(u'\n') + u'\n'};
    }

    // Picks one kind of change and returns the new text with a range that may be right, missing or
    // wrong. Most kinds only set the start, the number of removed characters and the inserted
    // text, which the end of the method puts together.
    Edit edit(const QString& text, bool allowHuge) {
        QStringList chars = characters(text);
        // The start may lie one past the last character, which makes an insertion at the end. The
        // removals below are cut to what is left of the text.
        qsizetype from = below(chars.size() + 1);
        qsizetype removed = 0;
        QString inserted;
        // The last kind, with its very long insertion, is drawn only when allowHuge is set;
        // otherwise the draw ends at 6.
        switch (below(allowHuge ? 8 : 7)) {
        case 0: // a word replaced
            removed = std::min<qsizetype>(1 + below(8), chars.size() - from);
            inserted = words(1);
            break;
        case 1: // a stretch deleted, lines merged with it
            removed = std::min<qsizetype>(1 + below(60), chars.size() - from);
            break;
        case 2: // words typed
            inserted = u" "_s + words(1 + below(5)) + u" "_s;
            break;
        case 3: { // two lines merged or one broken
            const qsizetype at = chars.indexOf(chance(0.5) ? u"\n"_s : u" "_s, from);
            // If no such break or blank follows the start, nothing is removed or inserted, and the
            // save gets a text without a change.
            if (at >= 0) {
                from = at;
                removed = 1;
                inserted = chars[at] == u"\n"_s ? u" "_s : u"\n"_s;
            }
            break;
        }
        case 4: // a paste past 200 characters
            inserted = u" "_s + typed(200 + below(300)) + u" "_s;
            break;
        case 5: { // scattered edits: several words changed, one range over them all
            // This kind needs a text that is not empty, as it writes to characters by index. The
            // save sees to that: an edit that leaves nothing but blanks restores the raw text.
            const qsizetype first = below(chars.size());
            qsizetype last = first;
            for (int i = 0; i < 4; ++i) {
                const qsizetype at = below(chars.size());
                if (chars[at] != u" "_s && chars[at] != u"\n"_s)
                    chars[at] = u"x"_s;
                last = std::max(last, at);
                from = std::min(from, at);
            }
            from = std::min(from, first);
            const QString edited = chars.join(QString());
            // Returned directly, because several separate places changed and the common ending can
            // replace only one stretch. Every change swaps one character for another, so positions
            // hold for both texts; the range may also cover unchanged characters around them.
            return Edit{edited, rangeFor(text, CharacterRange{from, last + 1})};
        }
        case 6: // a word deleted as a whole, or nothing changed but blanks
            removed = std::min<qsizetype>(below(3), chars.size() - from);
            inserted = chance(0.5) ? u"  "_s : QString();
            break;
        default: // a change at the alignment's limit or past it
            removed = std::min<qsizetype>(below(10), chars.size() - from);
            // The insertion has 9'998 to 10'003 characters, on both sides of the limit. The
            // removed characters and any that match by chance shift the real difference, so the
            // test measures it instead of trusting this number.
            inserted = typed(kLongestAlignedMeetingChange - 2 + below(6));
            break;
        }
        const QString before = chars.mid(0, from).join(QString());
        const QString after = chars.mid(from + removed).join(QString());
        return Edit{before + inserted + after, rangeFor(text, CharacterRange{from, from + removed})};
    }

private:
    // The right range, none, or one that does not describe the edit.
    std::optional<CharacterRange> rangeFor(const QString& text, CharacterRange right) {
        switch (below(4)) {
        case 0:
            return std::nullopt;
        case 1: {
            const qsizetype count = graphemeClusterBoundaries(text).size() - 1;
            // Each bound runs from -10 to 9 past the end, so the range may start before the text,
            // end after it or be reversed. Braces evaluate from left to right, which keeps the
            // order of the two draws fixed.
            return CharacterRange{below(count + 20) - 10, below(count + 20) - 10};
        }
        default:
            return right;
        }
    }

    std::mt19937 m_random;
};

// One state serves all rounds of the test; each round replaces its message list with a single new
// note.
class TranscriptEditPropertyTest : public ::testing::Test {
protected:
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    LogCapture log;
};

} // namespace

TEST_F(TranscriptEditPropertyTest, savedEditsKeepReadableLinesAndTheEnginesTimes) {
    Generator random(17'122'026);
    int rebuilt = 0;
    int patched = 0;
    int degraded = 0;
    for (int round = 0; round < 160; ++round) {
        // Every fifth round is a meeting, 32 of the 160. Meetings have rules of their own for the
        // timed lines and for long changes.
        const bool isMeeting = round % 5 == 4;
        const auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-03-01 09:00"_s, 1'772'355'600.0,
                                                    isMeeting ? MessageSourceType::meeting
                                                              : MessageSourceType::recorded,
                                                    std::nullopt);
        const auto [raw, timed] = random.transcript();
        note->setRawText(raw);
        note->setText(raw);
        note->setRawTimestampedText(timed);
        note->setTimestampedText(timed);
        state->setMessages({note});
        // The allowed times are read back from the timed text and not kept from the generator.
        // They have then gone through the same formatting and parsing as the stored lines, so the
        // numbers can be compared exactly.
        QSet<std::pair<double, double>> rawTimes;
        for (const TimestampedLineRecord& record : readTimestampedLines(timed))
            rawTimes.insert({record.start, record.end});

        const int chain = 1 + int(random.below(4));
        for (int step = 0; step < chain; ++step) {
            // Each step edits the text the last one left, so changes pile up against the same raw
            // text. Very long insertions are possible in the first step of ten rounds, 7, 23, 39
            // and so on, of which 39 and 119 are meetings.
            const Edit edit = random.edit(note->text(), round % 16 == 7 && step == 0);
            SCOPED_TRACE(testing::Message() << "round " << round << " step " << step << (isMeeting ? " meeting" : ""));
            // The rebuild message must come from this save; one left from an earlier step would
            // put a patched result in the wrong group.
            log.clear();
            ASSERT_TRUE(state->library().saveTranscriptEdit(*note, edit.text, std::nullopt, edit.range));

            const QString trimmed = trimmedWhitespace(edit.text).toString();
            // A text that is blank, or equal to the raw text once trimmed, counts as no edit: the
            // stored edit is cleared and the raw text is shown again.
            const bool hasEdit = !trimmed.isEmpty() && trimmed != raw;
            EXPECT_EQ(note->editedText(), hasEdit ? std::optional(trimmed) : std::nullopt);
            EXPECT_EQ(note->text(), hasEdit ? trimmed : raw);

            const QStringList stored = note->timestampedText().value_or(QString()).split(u'\n', Qt::SkipEmptyParts);
            const QList<TimestampedLineRecord> records = readTimestampedLines(note->timestampedText().value_or(QString()));
            // Meetings and notes without an edit count as rebuilt even when nothing is logged,
            // because their lines too may carry only the raw times.
            const bool wasRebuilt = isMeeting || log.lines().contains(kRebuilt) || !hasEdit;
            // A rebuilt line whose text holds a line break keeps it, and its
            // part after the break reads back as no line; a patched one never.
            if (!wasRebuilt) {
                EXPECT_EQ(records.size(), stored.size())
                    << "every patched line reads back:\n" << note->timestampedText().value_or(QString()).toStdString();
            }
            rebuilt += wasRebuilt;
            patched += !wasRebuilt;
            for (const TimestampedLineRecord& record : records) {
                // Patched lines may have times of their own, so for them only this weaker rule
                // holds.
                EXPECT_TRUE(std::isfinite(record.start) && std::isfinite(record.end) && record.start >= 0);
                if (wasRebuilt) {
                    EXPECT_TRUE(rawTimes.contains({record.start, record.end}))
                        << "a rebuilt line carries a raw line's times: " << record.line.toStdString();
                }
            }

            const DisplayProjection projection = state->library().displayProjection(*note);
            EXPECT_EQ(projection.reliability == DisplayProjectionReliability::exact, !hasEdit);
            // The difference is taken from the raw text, not from the previous step, since that is
            // what the projection aligns. A chain of small edits can thus add up, and a long one
            // stays long until it is removed.
            const auto [rawMiddle, editMiddle] = differingMiddles(raw, note->text());
            const bool longChange = std::max(rawMiddle, editMiddle) > kLongestAlignedMeetingChange;
            if (!longChange) {
                // A short change must never be given up, whatever the source. For a long change in
                // an ordinary recording neither result is demanded.
                EXPECT_NE(projection.reliability, DisplayProjectionReliability::degraded);
            } else if (isMeeting) {
                EXPECT_EQ(projection.reliability, DisplayProjectionReliability::degraded);
            }
            degraded += projection.reliability == DisplayProjectionReliability::degraded;
        }
    }
    // The generator reaches every way of keeping the lines.
    EXPECT_GT(patched, 100);
    EXPECT_GT(rebuilt, 20);
    EXPECT_GT(degraded, 0);
}
