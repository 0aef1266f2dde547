// One paragraph of a note's page drawn for real, light and dark, for a
// person to look at: playing with search matches, open in its editor, a
// meeting paragraph, Chinese and Hebrew text, and the copied toast. Each
// look also checks the few places where a fault would show.
#include "ParagraphOnXvfb.h"
#include "ParagraphSamples.h"
#include "ScreenshotProbes.h"

#include "support/PrintTo.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Look {
    const char* name;
    bool dark;
};

class TranscriptParagraphScreenshots : public ParagraphOnXvfb, public ::testing::WithParamInterface<Look> {
protected:
    void draw(const TranscriptParagraph& paragraph, const QVariantMap& properties = {}) {
        show(paragraph, properties);
        setDark(GetParam().dark);
    }
    void save(const QString& name) {
        settle();
        saveScreenshot(view->grabWindow(), u"paragraph-"_s + name + u"-"_s + QString::fromLatin1(GetParam().name));
    }
    // The scene's rectangle of a character of a text item.
    QRectF characterRect(QQuickItem* text, int position) const {
        QRectF cursor;
        QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, cursor), Q_ARG(int, position));
        return text->mapRectToScene(cursor);
    }
    // Where an item's first line of text stands on the scene: its top plus
    // the offset of its first baseline.
    static qreal sceneBaseline(QQuickItem* item) {
        return item->mapToScene(QPointF(0, item->baselineOffset())).y();
    }
    static bool isWithin(QQuickItem* item, QQuickItem* bounds) {
        const QRectF outer = bounds->mapRectToScene(bounds->boundingRect()).adjusted(-0.5, -0.5, 0.5, 0.5);
        return outer.contains(item->mapRectToScene(item->boundingRect()));
    }
};

TranscriptParagraph releaseParagraph() {
    return sampleParagraphOf({u"We went through the plan for the spring release."_s,
                              u"Everyone agreed on the dates, and the design review moves to Thursday."_s,
                              u"Part of the team joins from home."_s,
                              u"The next check-in is on Monday."_s},
                             754);
}

} // namespace

TEST_P(TranscriptParagraphScreenshots, aPlayingParagraphWithSearchMatches) {
    const TranscriptParagraph paragraph = releaseParagraph();
    const CharacterRange playing = paragraph.originalSegments[1].rangeInParagraph;
    draw(paragraph, {{u"isHighlighted"_s, true},
                     {u"highlightRange"_s, QVariantMap{{u"start"_s, int(playing.start)}, {u"end"_s, int(playing.end)}}},
                     {u"searchText"_s, u"the"_s}});
    QQuickItem* text = shown(u"segmentTextView"_s);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(shown(u"paragraphTimeLabel"_s)->property("text").toString(), u"12:34"_s);
    EXPECT_FALSE(text->property("searchMarks").toList().isEmpty());
    // The band lies behind the playing segment's lines in the light look
    // and is clear in the dark one; either way it starts on its first word.
    const QList<QQuickItem*> bands = shownItems(u"playbackBand"_s);
    ASSERT_FALSE(bands.isEmpty());
    const QRectF firstWord = characterRect(text, int(playing.start));
    EXPECT_LE(bands.front()->mapToScene(QPointF(0, 0)).x(), firstWord.left() + 1);
    EXPECT_GE(bands.front()->mapToScene(QPointF(bands.front()->width(), 0)).x(), firstWord.right());
    save(u"playing"_s);
}

TEST_P(TranscriptParagraphScreenshots, aParagraphOpenInItsEditor) {
    const TranscriptParagraph paragraph = releaseParagraph();
    draw(paragraph, {{u"canEdit"_s, true}, {u"isEditing"_s, true}, {u"editBuffer"_s, paragraph.text}});
    QQuickItem* editor = shown(u"paragraphEditor"_s);
    QQuickItem* field = shown(u"autoSizingTextEditorField"_s);
    ASSERT_TRUE(editor && field);
    EXPECT_FALSE(shown(u"paragraphTimeButton"_s)->isEnabled());
    // Every line of the text inside the card, none cut at its foot.
    EXPECT_GE(editor->height(), field->y() + field->property("contentHeight").toDouble());
    EXPECT_TRUE(isWithin(shown(u"paragraphSaveButton"_s), shown(u"paragraph"_s)));
    save(u"editing"_s);
    // With the keys in the editor its ring shows round the card.
    tap(X11Key::tab);
    tap(X11Key::tab);
    tap(X11Key::tab);
    ASSERT_TRUE(field->hasActiveFocus());
    save(u"editing-focused"_s);
}

TEST_P(TranscriptParagraphScreenshots, aMeetingParagraphOfThreeRemoteLinesMeAndSilence) {
    draw(sampleMeetingParagraph(u"[00:12:30] Ana: Shall we start with the budget?\n"
                                u"[00:12:34] Ben: Yes, the numbers came in this morning, and they look better "
                                u"than we feared.\n"
                                u"[00:12:41] Ana: Good.\n"
                                u"[00:12:43] Me: I can go through them now.\n"
                                u"[00:12:50] Me: (silence)"_s,
                                750),
         {{u"searchText"_s, u"numbers"_s}});
    QQuickItem* time = shown(u"paragraphTimeLabel"_s);
    QQuickItem* firstName = items(u"speakerNameTagName"_s).value(0);
    QQuickItem* firstLine = shown(u"meetingLineText0"_s);
    ASSERT_TRUE(time && firstName && firstLine);
    EXPECT_EQ(time->property("text").toString(), u"12:30"_s);
    // The time column stands on the paragraph's first line of text, the
    // first speaker's name.
    EXPECT_NEAR(sceneBaseline(time), sceneBaseline(firstName), 1.0);
    EXPECT_GE(firstLine->mapToScene(QPointF(0, 0)).x(),
              time->mapToScene(QPointF(time->property("contentWidth").toDouble(), 0)).x() + 14)
        << "the lines keep clear of the time column";
    EXPECT_TRUE(isWithin(shown(u"meetingLineSilence4"_s), shown(u"paragraph"_s)));
    save(u"meeting"_s);
}

// Under the pointer the pencil shows in the top trailing corner, beside the
// first speaker's name and clear of the words below it.
TEST_P(TranscriptParagraphScreenshots, aHoveredMeetingParagraphShowsItsPencilClearOfItsWords) {
    draw(sampleMeetingParagraph(u"[00:12:30] Ana: We should look at the budget first and then at the dates of the "
                                u"release.\n[00:12:43] Me: Agreed."_s,
                                750),
         {{u"canEdit"_s, true}});
    QQuickItem* firstLine = shown(u"meetingLineText0"_s);
    ASSERT_NE(firstLine, nullptr);
    moveTo(firstLine, QPointF(20, firstLine->height() / 2));
    QQuickItem* pencil = items(u"paragraphEditButton"_s).value(0);
    ASSERT_NE(pencil, nullptr);
    ASSERT_TRUE(spinUntil([&] { return pencil->opacity() == 1; }));
    const QRectF pencilRect = pencil->mapRectToScene(pencil->boundingRect());
    EXPECT_FALSE(pencilRect.intersects(characterRect(firstLine, 0).united(firstLine->mapRectToScene(
        QRectF(0, 0, firstLine->property("contentWidth").toDouble(), firstLine->height())))))
        << "the pencil covers the first line's words";
    save(u"meeting-hovered"_s);
    moveOff();
}

TEST_P(TranscriptParagraphScreenshots, aChineseParagraph) {
    const TranscriptParagraph paragraph =
        sampleParagraphOf({u"我们讨论了春季发布的计划。"_s, u"大家都同意了日期，设计评审改到星期四。"_s,
                           u"部分同事会在家里参加会议，下次检查定在星期一上午。"_s},
                          65);
    ASSERT_FALSE(paragraph.text.contains(u' ')) << "Chinese segments join without a space";
    const CharacterRange playing = paragraph.originalSegments[1].rangeInParagraph;
    draw(paragraph, {{u"isHighlighted"_s, true},
                     {u"highlightRange"_s, QVariantMap{{u"start"_s, int(playing.start)}, {u"end"_s, int(playing.end)}}},
                     {u"searchText"_s, u"星期"_s}});
    QQuickItem* text = shown(u"segmentTextView"_s);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("searchMarks").toList().size(), 2);
    EXPECT_LE(text->property("contentWidth").toDouble(), text->width()) << "the text wraps inside its width";
    EXPECT_GT(text->property("lineCount").toInt(), 1);
    save(u"chinese"_s);
}

TEST_P(TranscriptParagraphScreenshots, aHebrewParagraphReadsFromTheRight) {
    const TranscriptParagraph paragraph =
        sampleParagraphOf({u"שלום לכולם, זו הפגישה השבועית שלנו."_s, u"היום נדבר על לוח הזמנים של השחרור."_s,
                           u"כל צוות יציג את ההתקדמות שלו בקצרה."_s},
                          5);
    draw(paragraph, {{u"searchText"_s, u"שלום"_s}});
    QQuickItem* text = shown(u"segmentTextView"_s);
    ASSERT_NE(text, nullptr);
    // A right-to-left paragraph starts at the right edge of its column and
    // wraps there.
    const QRectF column = text->mapRectToScene(text->boundingRect());
    const QRectF firstLetter = characterRect(text, 0);
    EXPECT_NEAR(firstLetter.right(), column.right(), 4.0) << "first letter at " << firstLetter.right();
    EXPECT_GT(text->property("lineCount").toInt(), 1);
    const QRectF secondLine = characterRect(text, int(paragraph.originalSegments[2].rangeInParagraph.end) - 1);
    EXPECT_GT(secondLine.top(), firstLetter.top());
    save(u"hebrew"_s);
}

TEST_P(TranscriptParagraphScreenshots, theCopiedToastOverAParagraph) {
    draw(releaseParagraph(), {{u"toastMessage"_s, u"Transcript Copied"_s}});
    QQuickItem* toast = shown(u"copiedToast"_s);
    QQuickItem* message = shown(u"toastMessage"_s);
    ASSERT_TRUE(toast && message);
    EXPECT_EQ(message->property("text").toString(), u"Transcript Copied"_s);
    EXPECT_FALSE(message->property("truncated").toBool()) << "the message shows whole";
    EXPECT_TRUE(isWithin(toast, root()));
    save(u"copied"_s);
}

INSTANTIATE_TEST_SUITE_P(Looks, TranscriptParagraphScreenshots,
                         ::testing::Values(Look{"light", false}, Look{"dark", true}),
                         [](const ::testing::TestParamInfo<Look>& info) { return std::string(info.param.name); });
