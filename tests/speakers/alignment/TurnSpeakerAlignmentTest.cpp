#include "speakers/alignment/TurnSpeakerAlignment.h"

#include "library/record/Message.h"
#include "library/record/SpeakerAttributedSegment.h"
#include "library/record/SpeakerLabelOverride.h"
#include "library/record/SpeakerTurn.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TimedLineBreaks.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

SpeakerTurn turnAlignmentTurn(const QString& speaker, double start, double end) {
    return SpeakerTurn{QUuid::createUuid(), speaker, start, end};
}

// Three lines; the middle one is cut at 8 s, where S1 hands over to S2.
const QString kTurnAlignmentRawText =
    u"[00:00:00.000 --> 00:00:03.000]  Hello and welcome.\n"
    u"[00:00:03.000 --> 00:00:13.000]  Today we talk about rivers. Then we talk about lakes.\n"
    u"[00:00:13.000 --> 00:00:16.000]  Thanks for listening."_s;
// The lines after an edit: words changed, and the middle line cut in two
// where the speaker changes, so two lines have times of their own.
const QString kTurnAlignmentEditedText =
    u"[00:00:00.000 --> 00:00:03.000]  Hi and welcome.\n"
    u"[00:00:03.000 --> 00:00:08.000]  Today we speak about rivers.\n"
    u"[00:00:08.000 --> 00:00:13.000]  Then we speak about lakes.\n"
    u"[00:00:13.000 --> 00:00:16.000]  Thank you for listening."_s;
const QList<SpeakerTurn> kTurnAlignmentTurns{turnAlignmentTurn(u"S1"_s, 0, 8), turnAlignmentTurn(u"S2"_s, 8, 16)};

const QString kTurnAlignmentSecondPieceKey = u"aligned2:3000-13000:1:8000-13000"_s;

// "speaker/original key: text", one per piece, so a failure shows the piece.
QStringList turnAlignmentDescribed(const QList<DiarizationManagerAlignedSegment>& pieces) {
    QStringList lines;
    for (const DiarizationManagerAlignedSegment& piece : pieces)
        lines.append(QString::number(piece.id) + u' ' + piece.speakerId.value_or(u"-"_s) + u'/' +
                     piece.originalSpeakerId.value_or(u"-"_s) + u' ' + piece.projectionKey + u": "_s + piece.text);
    return lines;
}

QList<SpeakerLabelOverride> turnAlignmentOverrides(std::initializer_list<std::pair<QString, QString>> entries) {
    QList<SpeakerLabelOverride> overrides;
    for (const auto& [key, speaker] : entries)
        overrides.append(SpeakerLabelOverride{key, speaker});
    return overrides;
}

std::shared_ptr<Message> turnAlignmentNote(MessageSourceType type = MessageSourceType::recorded) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-30 10:00"_s, 1'798'624'800.0, type,
                                          std::nullopt);
    note->setTimestampedText(kTurnAlignmentRawText);
    note->setSpeakerTurns(kTurnAlignmentTurns);
    return note;
}

} // namespace

TEST(TurnSpeakerAlignment, buildsThePiecesOfAnOrdinaryNoteWithItsCorrectionsApplied) {
    const TurnSpeakerAlignment alignment;
    struct Case {
        const char* name;
        std::optional<QList<SpeakerLabelOverride>> overrides;
        QStringList expected;
    };
    const Case cases[] = {
        {"no corrections",
         std::nullopt,
         {u"0 S1/S1 aligned2:0-3000:0:0-3000: Hello and welcome."_s,
          u"1 S1/S1 aligned2:3000-13000:0:3000-8000: Today we talk about rivers."_s,
          u"2 S2/S2 aligned2:3000-13000:1:8000-13000: Then we talk about lakes."_s,
          u"3 S2/S2 aligned2:13000-16000:0:13000-16000: Thanks for listening."_s}},
        {"a moved piece and a merged speaker",
         turnAlignmentOverrides({{kTurnAlignmentSecondPieceKey, u"S3"_s}, {u"speaker:S1"_s, u"S2"_s}}),
         {u"0 S2/S1 aligned2:0-3000:0:0-3000: Hello and welcome."_s,
          u"1 S2/S1 aligned2:3000-13000:0:3000-8000: Today we talk about rivers."_s,
          u"2 S3/S2 aligned2:3000-13000:1:8000-13000: Then we talk about lakes."_s,
          u"3 S2/S2 aligned2:13000-16000:0:13000-16000: Thanks for listening."_s}},
        // Stored under a key 1 ms off at two of its times.
        {"a correction 1 ms off",
         turnAlignmentOverrides({{u"aligned2:3001-13000:1:8000-12999"_s, u"S1"_s}}),
         {u"0 S1/S1 aligned2:0-3000:0:0-3000: Hello and welcome."_s,
          u"1 S1/S1 aligned2:3000-13000:0:3000-8000: Today we talk about rivers."_s,
          u"2 S1/S2 aligned2:3000-13000:1:8000-13000: Then we talk about lakes."_s,
          u"3 S2/S2 aligned2:13000-16000:0:13000-16000: Thanks for listening."_s}},
        {"a correction 2 ms off at one time",
         turnAlignmentOverrides({{u"aligned2:3000-13002:1:8000-13000"_s, u"S1"_s}}),
         {u"0 S1/S1 aligned2:0-3000:0:0-3000: Hello and welcome."_s,
          u"1 S1/S1 aligned2:3000-13000:0:3000-8000: Today we talk about rivers."_s,
          u"2 S2/S2 aligned2:3000-13000:1:8000-13000: Then we talk about lakes."_s,
          u"3 S2/S2 aligned2:13000-16000:0:13000-16000: Thanks for listening."_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(turnAlignmentDescribed(alignment.buildSpeakerBlocks(kTurnAlignmentRawText, kTurnAlignmentTurns,
                                                                      std::nullopt, c.overrides, std::nullopt)),
                  c.expected);
    }
}

// An edited note keeps the keys of its raw lines, also for lines whose
// times changed, so a correction made before the edit still finds its piece.
TEST(TurnSpeakerAlignment, anEditedNoteKeepsItsRawKeysAndCorrections) {
    const TurnSpeakerAlignment alignment;
    const QList<SpeakerLabelOverride> overrides = turnAlignmentOverrides({{kTurnAlignmentSecondPieceKey, u"S1"_s}});
    EXPECT_EQ(turnAlignmentDescribed(alignment.buildSpeakerBlocks(kTurnAlignmentEditedText, kTurnAlignmentTurns,
                                                                  std::nullopt, overrides, kTurnAlignmentRawText)),
              (QStringList{u"0 S1/S1 aligned2:0-3000:0:0-3000: Hi and welcome."_s,
                           u"1 S1/S1 aligned2:3000-13000:0:3000-8000: Today we speak about rivers."_s,
                           u"2 S1/S2 aligned2:3000-13000:1:8000-13000: Then we speak about lakes."_s,
                           u"3 S2/S2 aligned2:13000-16000:0:13000-16000: Thank you for listening."_s}));
}

// One correction under the earlier edition's keys puts the whole note on
// its cuts and keys; a current-form key then matches nothing.
TEST(TurnSpeakerAlignment, aLegacyCorrectionAlignsTheNoteByTheLegacyRules) {
    const TurnSpeakerAlignment alignment;
    const QList<SpeakerLabelOverride> overrides =
        turnAlignmentOverrides({{u"aligned:2:8000:13000"_s, u"S1"_s}, {u"aligned2:0-3000:0:0-3000"_s, u"S2"_s}});
    EXPECT_EQ(turnAlignmentDescribed(alignment.buildSpeakerBlocks(kTurnAlignmentRawText, kTurnAlignmentTurns,
                                                                  std::nullopt, overrides, std::nullopt)),
              (QStringList{u"0 S1/S1 aligned:0:0:3000: Hello and welcome."_s,
                           u"1 S1/S1 aligned:1:3000:8000: Today we talk about rivers."_s,
                           u"2 S1/S2 aligned:2:8000:13000: Then we talk about lakes."_s,
                           u"3 S2/S2 aligned:3:13000:16000: Thanks for listening."_s}));
}

// A meeting's stored segments are its pieces, whatever its timed lines and
// turns say; an empty list of them is no pieces at all.
TEST(TurnSpeakerAlignment, aMeetingsPiecesAreItsStoredSegments) {
    const TurnSpeakerAlignment alignment;
    const QUuid first = QUuid::fromString(u"0b5e39a4-3f3c-4d4e-9a51-7a3c0c4b2d10"_s);
    const QUuid second = QUuid::fromString(u"c1d2e3f4-a5b6-4c7d-8e9f-0a1b2c3d4e5f"_s);
    const QList<SpeakerAttributedSegment> segments{
        {first, u"S1"_s, SpeakerAttributedSegment::Origin::system, u"Good morning."_s, 0, 2},
        {second, u"__mq_me"_s, SpeakerAttributedSegment::Origin::microphone, u"Morning!"_s, 2, 3},
    };
    const QString firstKey = u"meeting:0B5E39A4-3F3C-4D4E-9A51-7A3C0C4B2D10"_s;
    const QString secondKey = u"meeting:C1D2E3F4-A5B6-4C7D-8E9F-0A1B2C3D4E5F"_s;

    EXPECT_EQ(turnAlignmentDescribed(alignment.buildSpeakerBlocks(kTurnAlignmentRawText, kTurnAlignmentTurns,
                                                                  segments, std::nullopt, std::nullopt)),
              (QStringList{u"0 S1/S1 "_s + firstKey + u": Good morning."_s,
                           u"1 __mq_me/__mq_me "_s + secondKey + u": Morning!"_s}));
    const QList<SpeakerLabelOverride> overrides =
        turnAlignmentOverrides({{firstKey, u"S2"_s}, {u"speaker:__mq_me"_s, u"S3"_s}});
    EXPECT_EQ(turnAlignmentDescribed(alignment.buildSpeakerBlocks(kTurnAlignmentRawText, kTurnAlignmentTurns,
                                                                  segments, overrides, std::nullopt)),
              (QStringList{u"0 S2/S1 "_s + firstKey + u": Good morning."_s,
                           u"1 S3/__mq_me "_s + secondKey + u": Morning!"_s}));
    EXPECT_TRUE(alignment
                    .buildSpeakerBlocks(kTurnAlignmentRawText, kTurnAlignmentTurns,
                                        QList<SpeakerAttributedSegment>{}, overrides, std::nullopt)
                    .isEmpty());
}

// A newer correction of a piece beside an older one 1 ms away: rewriting the
// timeline drops the older one, keeps the rest and says so.
TEST(TurnSpeakerAlignment, dropsTheShadowedCorrectionOfAPiece) {
    const TurnSpeakerAlignment alignment;
    const std::shared_ptr<Message> note = turnAlignmentNote();
    note->setSpeakerLabelOverrides(turnAlignmentOverrides({{kTurnAlignmentSecondPieceKey, u"S3"_s},
                                                           {u"aligned2:3000-13001:1:8000-13000"_s, u"S1"_s},
                                                           {u"speaker:S2"_s, u"S4"_s}}));
    LogCapture log;

    EXPECT_EQ(alignment.dropShadowedSpeakerCorrections(*note, kTurnAlignmentRawText), 1);

    EXPECT_EQ(note->speakerLabelOverrides(), turnAlignmentOverrides({{kTurnAlignmentSecondPieceKey, u"S3"_s},
                                                                      {u"speaker:S2"_s, u"S4"_s}}));
    EXPECT_EQ(log.lines(), QStringList{u"[SpeakerEdit] Dropped 1 shadowed speaker correction(s) for message "_s +
                                       note->id().toString(QUuid::WithoutBraces).toUpper() +
                                       u" before rewriting its timeline"_s});
}

// The keys are those of the text about to be replaced, not of the note's
// text: here the note already holds other lines, on which no piece has a
// correction to shadow.
TEST(TurnSpeakerAlignment, shadowsByTheTextAboutToBeReplaced) {
    const TurnSpeakerAlignment alignment;
    const QList<SpeakerLabelOverride> stored = turnAlignmentOverrides(
        {{kTurnAlignmentSecondPieceKey, u"S3"_s}, {u"aligned2:3000-13001:1:8000-13000"_s, u"S1"_s}});
    const std::shared_ptr<Message> note = turnAlignmentNote();
    note->setTimestampedText(u"[00:00:20.000 --> 00:00:24.000]  Something else entirely."_s);
    note->setSpeakerLabelOverrides(stored);

    EXPECT_EQ(alignment.dropShadowedSpeakerCorrections(*note, u"[00:00:20.000 --> 00:00:24.000]  Other."_s), 0);
    EXPECT_EQ(note->speakerLabelOverrides(), stored);
    EXPECT_EQ(alignment.dropShadowedSpeakerCorrections(*note, kTurnAlignmentRawText), 1);
    EXPECT_EQ(note->speakerLabelOverrides(), turnAlignmentOverrides({{kTurnAlignmentSecondPieceKey, u"S3"_s}}));
}

// An edited note's keys are those of its raw lines: the two corrections of
// the raw second piece meet on the edited line inside it.
TEST(TurnSpeakerAlignment, anEditedNoteShadowsByItsRawKeys) {
    const TurnSpeakerAlignment alignment;
    const std::shared_ptr<Message> note = turnAlignmentNote();
    note->setRawTimestampedText(kTurnAlignmentRawText);
    note->setEditedText(u"Hi and welcome. Today we speak about rivers. Then we speak about lakes."_s);
    note->setTimestampedText(kTurnAlignmentEditedText);
    note->setSpeakerLabelOverrides(turnAlignmentOverrides(
        {{kTurnAlignmentSecondPieceKey, u"S3"_s}, {u"aligned2:3000-13001:1:8000-13000"_s, u"S1"_s}}));

    EXPECT_EQ(alignment.dropShadowedSpeakerCorrections(*note, kTurnAlignmentEditedText), 1);
    EXPECT_EQ(note->speakerLabelOverrides(), turnAlignmentOverrides({{kTurnAlignmentSecondPieceKey, u"S3"_s}}));
}

TEST(TurnSpeakerAlignment, dropsNothingWhenNoCorrectionIsShadowed) {
    const TurnSpeakerAlignment alignment;
    struct Case {
        const char* name;
        std::optional<QList<SpeakerLabelOverride>> overrides;
    };
    const Case cases[] = {
        {"none stored", std::nullopt},
        {"an empty list", QList<SpeakerLabelOverride>{}},
        {"one correction per piece",
         turnAlignmentOverrides({{kTurnAlignmentSecondPieceKey, u"S3"_s}, {u"aligned2:0-3000:0:0-3000"_s, u"S2"_s}})},
        // Both are 2 ms off: no piece takes either, so neither shadows.
        {"two keys too far from the piece",
         turnAlignmentOverrides({{u"aligned2:3000-13002:1:8000-13000"_s, u"S3"_s},
                                 {u"aligned2:3000-13000:1:8000-13002"_s, u"S1"_s}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<Message> note = turnAlignmentNote();
        note->setSpeakerLabelOverrides(c.overrides);
        LogCapture log;
        EXPECT_EQ(alignment.dropShadowedSpeakerCorrections(*note, kTurnAlignmentRawText), 0);
        EXPECT_EQ(note->speakerLabelOverrides(), c.overrides);
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
    }
}

// A meeting note's pieces are its stored segments, not its timed lines cut
// at its turns: two corrections that would shadow each other on a piece of
// those lines name no segment here, so both stay.
TEST(TurnSpeakerAlignment, shadowsAMeetingsCorrectionsByItsSegments) {
    const TurnSpeakerAlignment alignment;
    const std::shared_ptr<Message> note = turnAlignmentNote(MessageSourceType::meeting);
    const QUuid id = QUuid::fromString(u"0b5e39a4-3f3c-4d4e-9a51-7a3c0c4b2d10"_s);
    note->setSpeakerSegments(QList<SpeakerAttributedSegment>{
        {id, u"S1"_s, SpeakerAttributedSegment::Origin::system, u"Good morning."_s, 0, 2}});
    const QList<SpeakerLabelOverride> stored =
        turnAlignmentOverrides({{u"meeting:0B5E39A4-3F3C-4D4E-9A51-7A3C0C4B2D10"_s, u"S2"_s},
                                {kTurnAlignmentSecondPieceKey, u"S3"_s},
                                {u"aligned2:3000-13001:1:8000-13000"_s, u"S1"_s}});
    note->setSpeakerLabelOverrides(stored);

    EXPECT_EQ(alignment.dropShadowedSpeakerCorrections(*note, kTurnAlignmentRawText), 0);
    EXPECT_EQ(note->speakerLabelOverrides(), stored);
}

TEST(TurnSpeakerAlignment, groupsTheCurrentPiecesByTheLinesOfTheTimedText) {
    const TurnSpeakerAlignment alignment;
    const auto keysByLine = [](const std::optional<QList<QList<DiarizationManagerAlignedSegment>>>& groups) {
        QList<QStringList> keys;
        if (groups) {
            for (const QList<DiarizationManagerAlignedSegment>& group : *groups) {
                QStringList line;
                for (const DiarizationManagerAlignedSegment& piece : group)
                    line.append(piece.speakerId.value_or(u"-"_s) + u' ' + piece.projectionKey);
                keys.append(line);
            }
        }
        return keys;
    };
    const QList<QStringList> expected{
        {u"S1 aligned2:0-3000:0:0-3000"_s},
        {u"S1 aligned2:3000-13000:0:3000-8000"_s, u"S2 aligned2:3000-13000:1:8000-13000"_s},
        {u"S2 aligned2:13000-16000:0:13000-16000"_s},
    };

    const auto raw = alignment.alignedSegmentsByLine(kTurnAlignmentRawText, kTurnAlignmentTurns, std::nullopt);
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(keysByLine(raw), expected);
    // The edited note's lines, two of them cut from one raw line, keep the
    // raw pieces' keys.
    const auto edited =
        alignment.alignedSegmentsByLine(kTurnAlignmentEditedText, kTurnAlignmentTurns, kTurnAlignmentRawText);
    EXPECT_EQ(keysByLine(edited),
              (QList<QStringList>{{expected[0]}, {expected[1][0]}, {expected[1][1]}, {expected[2]}}));
    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(edited->at(2).at(0).text, u"Then we speak about lakes."_s);

    // Without turns every line is one piece without a speaker.
    const auto unattributed = alignment.alignedSegmentsByLine(kTurnAlignmentRawText, {}, std::nullopt);
    EXPECT_EQ(keysByLine(unattributed),
              (QList<QStringList>{{u"- aligned2:0-3000:0:0-3000"_s},
                                  {u"- aligned2:3000-13000:0:3000-13000"_s},
                                  {u"- aligned2:13000-16000:0:13000-16000"_s}}));
}

// The words after a line break inside a line are aligned with that line, to
// the speaker of its times.
TEST(TurnSpeakerAlignment, alignsEveryWordOfALineWhateverLineBreaksItHolds) {
    const TurnSpeakerAlignment alignment;
    const QList<SpeakerTurn> turns{turnAlignmentTurn(u"S1"_s, 0, 2), turnAlignmentTurn(u"S2"_s, 2, 4)};
    for (const TimedLineBreaks::Case& c : TimedLineBreaks::cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(turnAlignmentDescribed(
                      alignment.buildSpeakerBlocks(c.timedText, turns, std::nullopt, std::nullopt, c.timedText)),
                  (QStringList{u"0 S1/S1 aligned2:0-2000:0:0-2000: "_s + TimedLineBreaks::kFirstWords,
                               u"1 S2/S2 aligned2:2000-4000:0:2000-4000: "_s + TimedLineBreaks::kSecondWords}));
    }
}
