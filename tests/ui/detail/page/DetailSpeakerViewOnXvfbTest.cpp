// A note with stored speakers on its page in a real window on the test's own
// X server: it opens as speaker rows in the paragraphs' place, a row's time
// plays from there, playback is followed row by row, and the rows are drawn
// light and dark for a person to look at.
#include "DetailSpeakersFixture.h"
#include "DetailPageWindow.h"
#include "ScreenshotProbes.h"
#include "XvfbGui.h"

#include "support/PrintTo.h"
#include "support/QuickItemSearch.h"
#include "support/SpinUntil.h"
#include "ui/detail/DetailPlaybackFollow.h"
#include "ui/speakerview/SpeakerTranscriptViewModel.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

DiarizationManagerAlignedSegment speakerViewPiece(qint64 id, const QString& speaker, const QString& text,
                                                  double start) {
    return DiarizationManagerAlignedSegment{id, speaker, speaker, u"aligned:%1"_s.arg(id), text, start, start + 2};
}

class DetailSpeakerViewOnXvfb : public DetailPageWindowTest<DetailSpeakersFixture> {
protected:
    // Three speakers and the local user, one paragraph of text and of
    // translation per block; the last block is two rows.
    std::shared_ptr<Message> speakerNote() {
        const QList<std::pair<QString, QStringList>> blocks{
            {u"S1"_s, {u"Welcome to the spring planning."_s, u"We have three topics."_s}},
            {u"S2"_s, {u"I can start with the budget."_s}},
            {u"__mq_me"_s, {u"Please keep it short."_s}},
            {u"S3"_s, {u"One."_s, u"Two."_s, u"Three."_s, u"Four."_s, u"Five."_s, u"Six."_s, u"Seven."_s,
                       u"Eight."_s, u"Nine, and <b>done</b>."_s}},
        };
        QList<DiarizationManagerAlignedSegment> pieces;
        QStringList paragraphs;
        QList<SpeakerTurn> turns;
        for (const auto& [speaker, texts] : blocks) {
            const double start = pieces.size() * 2.0;
            for (const QString& text : texts)
                pieces.append(speakerViewPiece(pieces.size(), speaker, text, pieces.size() * 2.0));
            turns.append(SpeakerTurn{QUuid::createUuid(), speaker, start, pieces.size() * 2.0});
            paragraphs.append(texts.join(u' '));
        }
        harness.speakerAlignment.blocksOtherwise = pieces;
        const std::shared_ptr<Message> note = addNote(paragraphs.join(u"\n\n"_s));
        note->setTitle(u"Spring planning"_s);
        note->setTimestampedText(u"[00:00:00.000 --> 00:00:30.000] Spring planning."_s);
        note->setSpeakerTurns(turns);
        note->setSpeakerNames(QMap<QString, QString>{{u"S2"_s, u"Bea <i>Marsh</i>"_s}});
        note->setTranslatedText(u"Willkommen zur Frühjahrsplanung. Wir haben drei Themen.\n\n"
                                "Ich fange mit dem Budget an.\n\nBitte kurz.\n\n"
                                "Eins. Zwei. Drei. Vier. Fünf. Sechs. Sieben. Acht. Neun, und fertig."_s);
        return note;
    }

    DetailedTranscriptionViewModel& show(const std::shared_ptr<Message>& note) {
        showsSpeakerView = true;
        DetailedTranscriptionViewModel& shown = showPage(note);
        runTurns();
        settle();
        return shown;
    }

    // Rows have no object parent: they are found in the item tree.
    QQuickItem* row(const QString& id) const {
        const QList<QQuickItem*> found = items(u"speakerRow."_s + id);
        return found.isEmpty() ? nullptr : found.first();
    }
    QQuickItem* rowPart(const QString& id, const QString& part) const {
        QQuickItem* item = row(id);
        QQuickItem* found =
            item ? firstItemWhere(item, [&part](QQuickItem* i) { return i->objectName() == part; }) : nullptr;
        EXPECT_NE(found, nullptr) << id.toStdString() << " " << part.toStdString();
        return found;
    }
};

} // namespace

TEST_F(DetailSpeakerViewOnXvfb, opensAsSpeakerRowsPlaysFromARowAndFollowsPlayback) {
    DetailedTranscriptionViewModel& shown = show(speakerNote());
    ASSERT_TRUE(shown.showSpeakerView());
    ASSERT_TRUE(spinUntil([&] { return row(u"b3-1"_s) != nullptr; }));
    EXPECT_TRUE(named(u"detailSpeakerViewSlot"_s)->isVisible());
    EXPECT_FALSE(named(u"detailParagraphs"_s)->isVisible());
    EXPECT_EQ(shown.speakerTranscript()->count(), 5);

    // Names and texts are plain text, markup and all.
    QQuickItem* name = rowPart(u"b1-0"_s, u"speakerNameTagName"_s);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->property("text").toString(), u"Bea <i>Marsh</i>"_s);
    EXPECT_EQ(rowPart(u"b0-0"_s, u"speakerNameTagName"_s)->property("text").toString(), u"Speaker 1"_s);
    EXPECT_FALSE(rowPart(u"b3-1"_s, u"speakerRowName"_s)->isVisible());
    EXPECT_EQ(rowPart(u"b3-1"_s, u"speakerRowText"_s)->property("transcript").toString(),
              u"Nine, and <b>done</b>."_s);
    QQuickItem* translation = rowPart(u"b1-0"_s, u"speakerRowTranslation"_s);
    EXPECT_TRUE(translation->isVisible());
    EXPECT_EQ(translation->property("text").toString(), u"Ich fange mit dem Budget an."_s);

    // A row's time plays through the page's player.
    QQuickItem* time = rowPart(u"b2-0"_s, u"speakerRowTime"_s);
    ASSERT_NE(time, nullptr);
    QTest::mouseClick(view.get(), Qt::LeftButton, {},
                      time->mapToScene(QPointF(time->width() / 2, time->height() / 2)).toPoint());
    EXPECT_TRUE(spinUntil([&] {
        runTurns();
        return playbackRecord->contains(u"play 6"_s);
    })) << playbackRecord->join(u", "_s).toStdString();

    // A word of a row's text plays from its piece's start.
    QQuickItem* words = rowPart(u"b3-1"_s, u"speakerRowText"_s);
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, words->mapToScene(QPointF(6, 8)).toPoint());
    EXPECT_TRUE(spinUntil([&] {
        runTurns();
        return playbackRecord->contains(u"play 24"_s);
    })) << playbackRecord->join(u", "_s).toStdString();

    // The speaker's name is a heading for the screen reader.
    QAccessibleInterface* heading = QAccessible::queryAccessibleInterface(rowPart(u"b0-0"_s, u"speakerRowName"_s));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->role(), QAccessible::Heading);
    // With the block's time, as the name tag also opens the rename.
    EXPECT_TRUE(heading->text(QAccessible::Name).startsWith(u"Speaker 1, "_s))
        << heading->text(QAccessible::Name).toStdString();
    QAccessibleInterface* timeButton = QAccessible::queryAccessibleInterface(time);
    ASSERT_NE(timeButton, nullptr);
    EXPECT_EQ(timeButton->role(), QAccessible::Button);
    EXPECT_FALSE(timeButton->text(QAccessible::Name).isEmpty());

    // Playing into the last row asks the page to scroll there, once.
    shown.setPlaybackFlags(true, false);
    shown.setCurrentPlaybackTime(29);
    runTurns();
    settle();
    EXPECT_EQ(shown.follow()->lastFollowChunkID(), u"b3-1"_s);
}

TEST_F(DetailSpeakerViewOnXvfb, drawsSpeakerRowsLightAndDark) {
    DetailedTranscriptionViewModel& shown = show(speakerNote());
    ASSERT_TRUE(spinUntil([&] { return row(u"b3-1"_s) != nullptr; }));
    shown.setPlaybackFlags(true, false);
    shown.setCurrentPlaybackTime(7);
    runTurns();
    for (const bool dark : {false, true}) {
        setDark(dark);
        settle();
        EXPECT_TRUE(spinUntil([&] { return !items(u"playbackBand"_s).isEmpty() || dark; }));
        saveScreenshot(view->grabWindow(), dark ? u"detail-speaker-rows-dark"_s : u"detail-speaker-rows-light"_s);
    }
}
