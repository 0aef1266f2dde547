/*
 * Checks when a note qualifies for an automatic title, how a title is taken from an imported file
 * name, and when a generated title may replace the current one. The two table-driven tests make a
 * fresh note for each case, so one case cannot influence the next. The functions under test take
 * the note directly; only applyGeneratedTitle is expected to change it.
 */
#include "library/record/MessageTitles.h"

#include "library/record/RecordTestNotes.h"
#include "library/record/Message.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Joining puts breaks only between the pieces, so linesText(25) holds 24 breaks and no trailing
// one.
QString linesText(int pieces) {
    QStringList lines;
    for (int i = 0; i < pieces; ++i)
        lines << u"line"_s;
    return lines.join(u'\n');
}

// Each "e" carries a combining accent: two UTF-16 units, one character.
QString accentedCharacters(int count) {
    // accentedCharacters(1000) is 2000 UTF-16 units long, which tells a limit on characters from
    // one on QString::size().
    QString text;
    for (int i = 0; i < count; ++i)
        text += u"e\u0301"_s;
    return text;
}

TEST(MessageTitles, automaticTitleThresholds) {
    struct Case {
        const char* name;
        std::function<void(Message&)> prepare;
        bool expected;
    };
    // The limits are exclusive: 180 seconds, 25 lines and 1000 characters do not qualify, but
    // anything above does. A string of 25 breaks counts as 26 lines, because the empty piece after
    // the last break is included. A video reference or a meeting session qualifies on its own,
    // whatever the length.
    const Case cases[] = {
        {"short note", [](Message&) {}, false},
        {"180 seconds", [](Message& m) { m.setCachedAudioDuration(180.0); }, false},
        {"just over 180 seconds", [](Message& m) { m.setCachedAudioDuration(180.001); }, true},
        {"181 seconds", [](Message& m) { m.setCachedAudioDuration(181.0); }, true},
        {"25 lines", [](Message& m) { m.setText(linesText(25)); }, false},
        {"26 lines", [](Message& m) { m.setText(linesText(26)); }, true},
        {"25 empty lines and a trailing break", [](Message& m) { m.setText(QString(25, u'\n')); }, true},
        {"1000 characters", [](Message& m) { m.setText(QString(1000, u'a')); }, false},
        {"1001 characters", [](Message& m) { m.setText(QString(1001, u'a')); }, true},
        {"1000 accented characters", [](Message& m) { m.setText(accentedCharacters(1000)); }, false},
        {"1001 accented characters", [](Message& m) { m.setText(accentedCharacters(1001)); }, true},
        {"video URL", [](Message& m) { m.setOriginalVideoURLString(u"file:///v.mov"_s); }, true},
        {"video bookmark", [](Message& m) { m.setOriginalVideoBookmarkData(QByteArray("b")); }, true},
        {"meeting session", [](Message& m) { m.setMeetingSessionID(QUuid::createUuid()); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto note = makeNote();
        c.prepare(*note);
        EXPECT_EQ(qualifiesForAutomaticTitle(*note), c.expected);
    }
}

TEST(MessageTitles, importedFileNameTitle) {
    // Only the last suffix goes, so " Talk.final.mp3" keeps its inner dot, and outer spaces are
    // trimmed. A name that is blank after that gives no title, and a recorded note gives none even
    // with a file name.
    EXPECT_EQ(titleFromImportedFilename(*makeNote(MessageSourceType::imported, u" Talk.final.mp3"_s)),
              u"Talk.final"_s);
    EXPECT_EQ(titleFromImportedFilename(*makeNote(MessageSourceType::imported, u" \t.mp3"_s)), std::nullopt);
    EXPECT_EQ(titleFromImportedFilename(*makeNote(MessageSourceType::imported)), std::nullopt);
    EXPECT_EQ(titleFromImportedFilename(*makeNote(MessageSourceType::recorded, u"Talk.mp3"_s)), std::nullopt);
}

TEST(MessageTitles, generatedTitleYieldsToTheUser) {
    // The expected title and manualAtStart stand for what was seen when generation began; current
    // and manualNow are the note's state when the result arrives. The title is applied only if
    // both titles match and neither flag is set.
    struct Case {
        const char* name;
        std::optional<QString> current;
        std::optional<QString> expected;
        bool manualNow;
        bool manualAtStart;
        bool applied;
    };
    const Case cases[] = {
        {"both absent", std::nullopt, std::nullopt, false, false, true},
        {"unchanged title", u"Old"_s, u"Old"_s, false, false, true},
        {"renamed meanwhile", u"Renamed"_s, u"Old"_s, false, false, false},
        {"title set meanwhile", u"Renamed"_s, std::nullopt, false, false, false},
        {"title cleared meanwhile", std::nullopt, u"Old"_s, false, false, false},
        {"manually edited now", u"Old"_s, u"Old"_s, true, false, false},
        {"manually edited at start", u"Old"_s, u"Old"_s, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto note = makeNote();
        note->setTitle(c.current);
        note->setTitleWasManuallyEdited(c.manualNow);
        // Read after the setup setters, which advance it themselves. A refused title must leave it
        // unchanged, so even rewriting the same title would be noticed.
        const quint64 generation = note->persistenceSnapshotGeneration();

        EXPECT_EQ(applyGeneratedTitle(*note, u"Generated"_s, c.expected, c.manualAtStart), c.applied);

        if (c.applied) {
            EXPECT_EQ(note->title(), u"Generated"_s);
            EXPECT_FALSE(note->titleWasManuallyEdited());
        } else {
            EXPECT_EQ(note->title(), c.current);
            EXPECT_EQ(note->titleWasManuallyEdited(), c.manualNow);
            EXPECT_EQ(note->persistenceSnapshotGeneration(), generation);
        }
    }
}

} // namespace
