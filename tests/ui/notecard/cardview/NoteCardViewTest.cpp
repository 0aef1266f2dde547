// A note card in the home list as a person meets it: the text area in each
// state of its note, the links and the playing band on the right characters
// of a text of emoji and CJK, and the card's buttons from the keyboard.
#include "NoteCardViewHarness.h"

#include "fakes/audio/FakeAudioPlayers.h"
#include "state/MessageFilterOption.h"
#include "state/ProgressTicker.h"
#include "support/PrintTo.h"
#include "text/TimestampedTranscriptLines.h"
#include "ui/design/PlaybackBand.h"
#include "ui/mainwindow/FocusChainWalk.h"
#include "ui/notecard/NoteCardViewModel.h"
#include "ui/notecard/rules/NoteCardRulesFixture.h"
#include "ui/view/ListViewRows.h"
#include "ui/qml/design/TranscriptTextDocument.h"
#include "state/recording/RecordingState.h"
#include "state/textservices/TextServicesState.h"

#include <QFont>
#include <QImage>
#include <QQuickTextDocument>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace note_card_view_tests {
namespace {

// What a transcript view holds at each code unit of its document: the link
// address (empty for none) and whether the playing band marks it.
struct DocumentMarks {
    QStringList hrefs;
    QList<bool> band;
};

QTextDocument* documentOf(QQuickItem* transcript) {
    auto* quickDocument = transcript ? transcript->property("textDocument").value<QQuickTextDocument*>() : nullptr;
    return quickDocument ? quickDocument->textDocument() : nullptr;
}

// The links are the view's, found by position as a click finds them; the
// band is the document's.
DocumentMarks marksOf(QQuickItem* transcript) {
    DocumentMarks marks;
    QTextDocument* document = documentOf(transcript);
    const auto* links = transcript ? transcript->findChild<TranscriptTextDocument*>() : nullptr;
    EXPECT_TRUE(document && links);
    if (!document || !links)
        return marks;
    const int length = document->characterCount() - 1;
    marks.hrefs.fill(QString(), length);
    marks.band.fill(false, length);
    for (int at = 0; at < length; ++at)
        marks.hrefs[at] = links->linkAtPosition(at);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment piece = fragment.fragment();
            const QTextCharFormat format = piece.charFormat();
            for (int at = piece.position(); at < piece.position() + piece.length() && at < length; ++at)
                marks.band[at] = PlaybackBandAttribute::isSet(format);
        }
    }
    return marks;
}

// The code units [from, to) of the band, or {-1, -1} when nothing is marked;
// {-2, -2} when the marked units are not one run.
std::pair<int, int> bandRun(const DocumentMarks& marks) {
    const int from = static_cast<int>(marks.band.indexOf(true));
    if (from < 0)
        return {-1, -1};
    int to = from;
    while (to < marks.band.size() && marks.band[to])
        ++to;
    if (marks.band.indexOf(true, to) >= 0)
        return {-2, -2};
    return {from, to};
}

// How many laid-out lines of the document hold a code unit of [from, to).
int linesHolding(QTextDocument& document, int from, int to) {
    int lines = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; layout && i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int start = block.position() + line.textStart();
            const int end = start + line.textLength();
            if (start < to && from < end)
                ++lines;
        }
    }
    return lines;
}

QList<QQuickItem*> bandPieces(QQuickItem* transcript) {
    QList<QQuickItem*> pieces;
    for (QQuickItem* child : transcript->childItems())
        if (child->objectName() == u"playbackBand"_s && child->isVisible() && child->width() > 0)
            pieces.append(child);
    return pieces;
}

QStringList visibleTexts(QQuickItem* within) {
    QStringList texts;
    if (!within)
        return texts;
    for (QQuickItem* child : within->childItems())
        if (child->isVisible() && child->property("text").isValid() && !child->property("text").toString().isEmpty())
            texts.append(child->property("text").toString());
    return texts;
}

void press(NoteCardViewHarness& h, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(h.view.get(), key, modifiers);
    h.settle();
}

void click(NoteCardViewHarness& h, QQuickItem* target) {
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(h.view.get(), Qt::LeftButton, {},
                      target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    h.settle();
}

NoteCardViewModel* cardModel(NoteCardViewHarness& h, const Message& note) {
    QQuickItem* card = h.cardOf(note);
    return card ? card->property("card").value<NoteCardViewModel*>() : nullptr;
}

// Timed lines whose words mix CJK (one of them outside the BMP) with emoji
// of several code points (a family joined by ZWJ, a flag, a skin tone, a
// keycap, a profession), the third long enough to wrap in the card.
struct TimedLine {
    QString text;
    double start;
    double end;
};

QList<TimedLine> mixedScriptLines() {
    return {
        {u"\U0001F468\u200D\U0001F469\u200D\U0001F467 家族と公園に行きました。"_s, 0, 2},
        {u"\U00020BB7野家で\U0001F1EF\U0001F1F5ラーメン\U0001F44D\U0001F3FDを食べた。"_s, 2, 4},
        {u"1\uFE0F\u20E3 "_s + u"然后我们一起去看了一场很长的电影\U0001F3AC，"_s.repeated(8), 4, 6},
        {u"最後に\U0001F469\U0001F3FD\u200D\U0001F4BB仕事。"_s, 6, 8.5},
    };
}

QString timestamped(const QList<TimedLine>& lines) {
    QString text;
    for (const TimedLine& line : lines)
        text += u"[%1 --> %2] %3\n"_s.arg(formatLineTime(line.start), formatLineTime(line.end), line.text);
    return text;
}

QString plain(const QList<TimedLine>& lines) {
    QStringList texts;
    for (const TimedLine& line : lines)
        texts.append(line.text);
    return texts.join(u'\n');
}

} // namespace

TEST(NoteCardView, linksAndTheBandLandOnTheirLinesAcrossEmojiAndCjk) {
    NoteCardViewHarness h({900, 700});
    const QList<TimedLine> lines = mixedScriptLines();
    const QString text = plain(lines);
    const auto note = h.addNote(text, u"Mixed scripts"_s, true, timestamped(lines));

    QQuickItem* transcript = h.inCard(*note, u"cardTranscript"_s);
    ASSERT_NE(transcript, nullptr);
    QTextDocument* document = documentOf(transcript);
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->toPlainText().size(), text.size());
    DocumentMarks marks = marksOf(transcript);
    qsizetype linked = 0;
    for (const TimedLine& line : lines) {
        SCOPED_TRACE(line.start);
        const qsizetype from = text.indexOf(line.text);
        ASSERT_GE(from, 0);
        for (qsizetype at = from; at < from + line.text.size(); ++at)
            ASSERT_EQ(marks.hrefs[at], segmentLinkAddress(line.start)) << "code unit " << at;
        linked += line.text.size();
    }
    EXPECT_EQ(marks.hrefs.size() - marks.hrefs.count(QString()), linked) << "only the lines are links";
    EXPECT_EQ(bandRun(marks), std::make_pair(-1, -1)) << "no band before playing";

    click(h, h.inCard(*note, u"cardPlayButton"_s));
    NoteCardViewModel* card = cardModel(h, *note);
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->isPlaying());
    transcript = h.inCard(*note, u"cardPlayingTranscript"_s);
    ASSERT_NE(transcript, nullptr);
    EXPECT_FALSE(h.inCard(*note, u"cardTranscript"_s));
    document = documentOf(transcript);
    ASSERT_NE(document, nullptr);

    // Each line in turn as the clock passes through it, the wrapped one with
    // a piece of band per line it fills.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const TimedLine& line = lines[i];
        SCOPED_TRACE(line.start);
        h.state().recording().playbackClock->setCurrentTime(line.start + 0.5);
        h.settle();
        marks = marksOf(transcript);
        const int from = static_cast<int>(text.indexOf(line.text));
        const int to = from + static_cast<int>(line.text.size());
        EXPECT_EQ(bandRun(marks), std::make_pair(from, to));
        EXPECT_EQ(marks.hrefs[from], segmentLinkAddress(line.start)) << "the links stay while playing";
        const int laidOut = linesHolding(*document, from, to);
        if (i == 2) {
            EXPECT_GE(laidOut, 2) << "the long line wraps";
        }
        const QList<QQuickItem*> pieces = bandPieces(transcript);
        ASSERT_EQ(pieces.size(), laidOut);
        for (qsizetype p = 1; p < pieces.size(); ++p)
            EXPECT_GT(pieces[p]->y(), pieces[p - 1]->y()) << "one piece per line, top to bottom";
        for (QQuickItem* piece : pieces)
            EXPECT_LE(piece->x() + piece->width(), transcript->width());
    }

    // Past the last line's end it stays marked; a pause keeps the text, not the band.
    h.state().recording().playbackClock->setCurrentTime(20);
    h.settle();
    const int lastFrom = static_cast<int>(text.indexOf(lines.last().text));
    EXPECT_EQ(bandRun(marksOf(transcript)), std::make_pair(lastFrom, static_cast<int>(text.size())));
}

// A click on a word plays from the start of its timed line; one on the
// space between two lines plays nothing.
TEST(NoteCardView, aClickOnAWordPlaysFromItsLine) {
    NoteCardViewHarness h({900, 700});
    const auto note = h.addNote(u"a grocery list for the weekend"_s, u"Groceries"_s, true,
                                u"[00:00:00.000 --> 00:00:02.000] a grocery list\n"
                                "[00:00:02.000 --> 00:00:04.000] for the weekend\n"_s);
    QQuickItem* transcript = h.inCard(*note, u"cardTranscript"_s);
    ASSERT_NE(transcript, nullptr);
    // The middle of the character at a position of the text.
    const auto middleOf = [&](int position) {
        QRectF from;
        QRectF to;
        QMetaObject::invokeMethod(transcript, "positionToRectangle", Q_RETURN_ARG(QRectF, from),
                                  Q_ARG(int, position));
        QMetaObject::invokeMethod(transcript, "positionToRectangle", Q_RETURN_ARG(QRectF, to),
                                  Q_ARG(int, position + 1));
        return transcript->mapToScene(QPointF((from.x() + to.x()) / 2, from.center().y())).toPoint();
    };
    NoteCardViewModel* card = cardModel(h, *note);
    ASSERT_NE(card, nullptr);

    QTest::mouseClick(h.view.get(), Qt::LeftButton, {}, middleOf(14));
    h.settle();
    EXPECT_FALSE(card->isPlaying()) << "the space between the lines";

    QTest::mouseClick(h.view.get(), Qt::LeftButton, {}, middleOf(24));
    h.settle();
    EXPECT_TRUE(card->isPlaying());
    const auto* player = dynamic_cast<const FakeAudioPlayer*>(h.state().recording().audioPlayer.get());
    ASSERT_NE(player, nullptr);
    EXPECT_DOUBLE_EQ(player->currentTime(), 2.0) << "from the line that starts at 2 s";
}

TEST(NoteCardView, theTextAreaFollowsTheNotesState) {
    struct Case {
        const char* name;
        std::function<void(NoteCardViewHarness&, Message&)> prepare;
        // What the text area shows, and what more the card must show then.
        const char* shows;
        std::function<void(NoteCardViewHarness&, Message&)> check;
    };
    const auto startWorking = [](NoteCardViewHarness& h, Message& note, bool cancellable) {
        note.setText(u"Transcribing..."_s);
        h.state().setTranscribing(true);
        h.state().setCanCancelTranscription(cancellable);
        for (const std::shared_ptr<Message>& listed : h.state().messages())
            if (listed->id() == note.id())
                h.state().setCurrentTranscribingMessage(listed);
    };
    const auto stream = [](NoteCardViewHarness& h, Message& note, const QString& text) {
        h.state().setStreamingTranscription(true);
        h.state().setStreamingMessageId(note.id());
        h.state().setStreamingAccumulatedText(text);
    };
    const Case cases[] = {
        {"working placeholder",
         [&](NoteCardViewHarness& h, Message& note) { startWorking(h, note, false); }, "cardPlaceholder",
         [](NoteCardViewHarness& h, Message& note) {
             EXPECT_EQ(h.inCard(note, u"cardPlaceholder"_s)->property("text").toString(), u"Transcribing..."_s);
             EXPECT_TRUE(h.inCard(note, u"workingCardSheen"_s)) << "under the working sheen";
             EXPECT_FALSE(h.inCard(note, u"cardStopButton"_s)) << "nothing to cancel";
             EXPECT_FALSE(h.inCard(note, u"cardRetryButton"_s));
         }},
        {"working placeholder that can be stopped",
         [&](NoteCardViewHarness& h, Message& note) { startWorking(h, note, true); }, "cardPlaceholder",
         [](NoteCardViewHarness& h, Message& note) { EXPECT_TRUE(h.inCard(note, u"cardStopButton"_s)); }},
        {"live preview with its stop button",
         [&](NoteCardViewHarness& h, Message& note) {
             startWorking(h, note, true);
             stream(h, note, u"The first paragraph.\n\nStill being wri"_s);
         },
         "cardLivePreview",
         [](NoteCardViewHarness& h, Message& note) {
             QList<QQuickItem*> paragraphs;
             for (QQuickItem* paragraph : h.items(u"liveParagraph"_s))
                 if (paragraph->isVisible())
                     paragraphs.append(paragraph);
             ASSERT_EQ(paragraphs.size(), 2);
             EXPECT_EQ(paragraphs[0]->property("transcript").toString(), u"The first paragraph."_s);
             EXPECT_EQ(paragraphs[1]->property("transcript").toString(), u"Still being wri"_s);
             // The growing paragraph carries the band, the finished one none.
             EXPECT_EQ(bandRun(marksOf(paragraphs[0])), std::make_pair(-1, -1));
             EXPECT_EQ(bandRun(marksOf(paragraphs[1])), std::make_pair(0, 15));
             EXPECT_FALSE(bandPieces(paragraphs[1]).isEmpty());
             EXPECT_GE(paragraphs[1]->mapToScene({0, 0}).y(),
                       paragraphs[0]->mapToScene({0, paragraphs[0]->height()}).y() + 10)
                 << "a blank line's space between the paragraphs";
             EXPECT_TRUE(h.inCard(note, u"liveStopButton"_s));
             EXPECT_FALSE(h.inCard(note, u"cardStopButton"_s)) << "one stop button, under the text";
             EXPECT_TRUE(h.inCard(note, u"workingCardSheen"_s));
         }},
        {"live preview that cannot be stopped",
         [&](NoteCardViewHarness& h, Message& note) {
             startWorking(h, note, false);
             stream(h, note, u"words so far"_s);
         },
         "cardLivePreview",
         [](NoteCardViewHarness& h, Message& note) {
             EXPECT_FALSE(h.inCard(note, u"liveStopButton"_s));
             EXPECT_FALSE(h.inCard(note, u"cardStopButton"_s));
         }},
        {"failed",
         [](NoteCardViewHarness&, Message& note) {
             note.setTranscriptionStatus(MessageTranscriptionStatus::failed);
             note.setTranscriptionFailureDetail(u"The model stopped answering."_s);
         },
         "cardStatus",
         [](NoteCardViewHarness& h, Message& note) {
             EXPECT_EQ(visibleTexts(h.inCard(note, u"cardStatus"_s)),
                       (QStringList{u"Transcription failed"_s, u"The model stopped answering."_s}));
             EXPECT_TRUE(h.inCard(note, u"cardRetryButton"_s));
             EXPECT_FALSE(h.inCard(note, u"workingCardSheen"_s));
         }},
        {"no speech",
         [](NoteCardViewHarness&, Message& note) {
             note.setTranscriptionStatus(MessageTranscriptionStatus::noSpeech);
             note.setTranscriptionFailureDetail(u"never shown for no speech"_s);
             note.setTransientRetryNotice(u"Try again in a quieter room."_s);
         },
         "cardStatus",
         [](NoteCardViewHarness& h, Message& note) {
             EXPECT_EQ(visibleTexts(h.inCard(note, u"cardStatus"_s)),
                       (QStringList{u"No speech detected"_s, u"Try again in a quieter room."_s}));
             EXPECT_TRUE(h.inCard(note, u"cardRetryButton"_s));
         }},
        {"ready, with its timed lines as links",
         [](NoteCardViewHarness& h, Message& note) {
             note.setTimestampedText(u"[00:00:00.000 --> 00:00:02.000] a grocery list\n"
                                     "[00:00:02.000 --> 00:00:04.000] for the weekend\n"_s);
             h.passParseDelay();
         },
         "cardTranscript",
         [](NoteCardViewHarness& h, Message& note) {
             QQuickItem* transcript = h.inCard(note, u"cardTranscript"_s);
             EXPECT_EQ(transcript->property("transcript").toString(), u"a grocery list for the weekend"_s);
             const DocumentMarks marks = marksOf(transcript);
             EXPECT_EQ(marks.hrefs[0], u"segment://0.0"_s);
             EXPECT_EQ(marks.hrefs[15], u"segment://2.0"_s);
             EXPECT_EQ(marks.hrefs[14], QString()) << "the space between the lines is no link";
             EXPECT_FALSE(h.inCard(note, u"cardRetryButton"_s));
             EXPECT_FALSE(h.inCard(note, u"workingCardSheen"_s));
         }},
        {"search",
         [](NoteCardViewHarness& h, Message&) {
             h.window().openSearch();
             h.window().setSearchText(u"grocery"_s);
         },
         "cardSearchText",
         [](NoteCardViewHarness& h, Message& note) {
             QQuickItem* search = h.inCard(note, u"cardSearchText"_s);
             ASSERT_NE(search, nullptr);
             QQuickItem* marked = search->childItems().value(0);
             ASSERT_NE(marked, nullptr);
             EXPECT_EQ(marked->property("text").toString(), u"a grocery list for the weekend"_s);
             EXPECT_EQ(marked->property("searchText").toString(), u"grocery"_s);
             // The text keeps the transcript's size and spacing as the search begins.
             EXPECT_EQ(marked->property("font").value<QFont>().pixelSize(), 16);
             EXPECT_EQ(marked->property("lineGap").toDouble(), 7.0);
         }},
    };
    const QStringList areas = {u"cardPlaceholder"_s, u"cardLivePreview"_s, u"cardStatus"_s,
                               u"cardTranscript"_s,  u"cardSearchText"_s,  u"cardPlayingTranscript"_s};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoteCardViewHarness h;
        const auto note = h.addNote(u"a grocery list for the weekend"_s, u"Groceries"_s);
        c.prepare(h, *note);
        h.settle();
        ASSERT_TRUE(h.cardOf(*note));
        for (const QString& area : areas)
            EXPECT_EQ(h.inCard(*note, area) != nullptr, area == QString::fromLatin1(c.shows)) << area.toStdString();
        c.check(h, *note);
    }
}

// The card's play and stop buttons are reached with Tab from the list and
// pressed with Space and Return, each press once.
TEST(NoteCardView, tabReachesThePlayButtonAndSpaceAndReturnPressItOnce) {
    NoteCardViewHarness h;
    const auto note = h.addNote(u"words to play"_s);
    h.item(u"homeNotes"_s)->forceActiveFocus(Qt::TabFocusReason);
    QQuickItem* play = h.inCard(*note, u"cardPlayButton"_s);
    ASSERT_NE(play, nullptr);
    for (int step = 0; step < 4 && !play->hasActiveFocus(); ++step)
        press(h, Qt::Key_Tab);
    ASSERT_TRUE(play->hasActiveFocus()) << h.view->activeFocusItem()->objectName().toStdString();

    NoteCardViewModel* card = cardModel(h, *note);
    ASSERT_NE(card, nullptr);
    struct Step {
        Qt::Key key;
        bool playing;
        bool paused;
    };
    const Step steps[] = {
        {Qt::Key_Space, true, false},
        {Qt::Key_Return, true, true},
        {Qt::Key_Return, true, false},
        {Qt::Key_Space, true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key == Qt::Key_Space ? "Space" : "Return");
        // The play button stays in the card whatever its text area shows, and
        // keeps the keyboard.
        play = h.inCard(*note, u"cardPlayButton"_s);
        ASSERT_NE(play, nullptr);
        ASSERT_TRUE(play->hasActiveFocus());
        press(h, step.key);
        EXPECT_EQ(card->isPlaying(), step.playing);
        EXPECT_EQ(card->isAudioPaused(), step.paused);
        EXPECT_EQ(h.state().recording().audioPlayer && h.state().recording().audioPlayer->isPlaying(), step.playing && !step.paused);
    }
}

TEST(NoteCardView, tabReachesTheStopButtonAndSpaceAndReturnStopTheTranscription) {
    struct Case {
        const char* name;
        bool streaming;
        const char* button;
    };
    const Case cases[] = {{"working header", false, "cardStopButton"}, {"live preview", true, "liveStopButton"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
            SCOPED_TRACE(key == Qt::Key_Space ? "Space" : "Return");
            NoteCardViewHarness h;
            const auto note = h.addNote(u"Transcribing..."_s);
            h.state().setTranscribing(true);
            h.state().setCanCancelTranscription(true);
            h.state().setCurrentTranscribingMessage(note);
            if (c.streaming) {
                h.state().setStreamingTranscription(true);
                h.state().setStreamingMessageId(note->id());
                h.state().setStreamingAccumulatedText(u"the words so far"_s);
            }
            h.settle();
            QQuickItem* holder = h.inCard(*note, QString::fromLatin1(c.button));
            ASSERT_NE(holder, nullptr);
            QQuickItem* stop = holder->findChild<QQuickItem*>(u"stopTranscriptionPressButton"_s);
            ASSERT_NE(stop, nullptr);

            h.item(u"homeNotes"_s)->forceActiveFocus(Qt::TabFocusReason);
            for (int step = 0; step < 4 && !stop->hasActiveFocus(); ++step)
                press(h, Qt::Key_Tab);
            ASSERT_TRUE(stop->hasActiveFocus()) << h.view->activeFocusItem()->objectName().toStdString();
            press(h, key);
            EXPECT_FALSE(h.state().canCancelTranscription()) << "the transcription was asked to stop";
        }
    }
}

// The card controls most notes never show (the restart offer of a failed
// transcription, a video's thumbnail, the translation's retry, an import's
// recovery buttons) are Tab stops on the list's current card only, in the
// card's reading order, and Shift+Tab walks them the other way. Each card in
// turn is the current one, the others showing their controls too.
TEST(NoteCardView, theRarerControlsAreTabStopsOnTheCurrentCardOnlyInBothDirections) {
    NoteCardViewHarness h({1000, 1400});
    h.state().relaunchApp = [](const QString&) {};
    const auto failed = h.addPreparedNote(u"Transcription failed"_s, u"Failed"_s, true, [](Message& note) {
        note.setTranscriptionStatus(MessageTranscriptionStatus::failed);
    });
    h.state().setAppleSpeechRestartSuggestedMessageIDs({failed->id()});
    const auto video = h.addPreparedNote(u"words of the video"_s, u"Video"_s, true, [&h](Message& note) {
        const QString still = note.id().toString(QUuid::WithoutBraces) + u".jpg"_s;
        QImage image(32, 18, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        ASSERT_TRUE(image.save(h.audio.file(still), "JPEG"));
        note.setOriginalVideoURLString(u"file:///videos/site-visit.mp4"_s);
        note.setVideoThumbnailFilename(still);
    });
    h.state().setTranslationFailures({{video->id(), TranslationFailureKind::timedOut}});
    h.state().textServices().translationFailureSourceHashes.insert(video->id(), TextServicesState::translationSourceTextHash(video->text()));
    const auto imported = h.notes.makeNote(MessageSourceType::imported, u"Processing audio..."_s, u"Imported"_s);
    NoteCardRulesFixture::stopAudioImport(*imported, true);
    h.notes.add({imported});
    h.settle();
    for (const auto& note : {failed, video, imported})
        ASSERT_NE(h.cardOf(*note), nullptr) << "every card shows at once";

    // Each card's stops after the card itself, in the order they read.
    const QHash<QString, QStringList> stopsOfCard{
        {u"Failed"_s, {u"cardMoreActionsButton"_s, u"cardRetryButton"_s, u"cardRestartButton"_s, u"cardPlayButton"_s}},
        {u"Video"_s,
         {u"cardToolbarButton-copy"_s, u"cardMoreActionsButton"_s, u"cardVideoThumbnail"_s,
          u"translationFailureRetry"_s, u"viewFullTranscriptButton"_s, u"cardPlayButton"_s}},
        // The state retries a stopped import that still owns its copy.
        {u"Imported"_s,
         {u"cardToolbarButton-retry"_s, u"cardToolbarButton-delete"_s, u"importNoticeButton_retry"_s,
          u"importNoticeButton_delete"_s}},
    };
    QQuickItem* list = h.item(u"homeNotes"_s);
    ASSERT_EQ(list->property("count").toInt(), stopsOfCard.size());
    for (int row = 0; row < list->property("count").toInt(); ++row) {
        list->setProperty("currentIndex", row);
        h.settle();
        const QString heading = list->property("currentItem").value<QQuickItem*>()->property("heading").toString();
        SCOPED_TRACE(heading.toStdString());
        const QStringList forward = focus_chain::walk(h);
        const qsizetype at = forward.indexOf(u"homeNotes"_s);
        ASSERT_GE(at, 0);
        EXPECT_EQ(forward.mid(at + 1), stopsOfCard.value(heading));
        EXPECT_EQ(focus_chain::reversedWalk(focus_chain::walk(h, /*forward=*/false)), forward);
    }

    // The arrows choose the card while the keyboard is on it: the card it
    // leaves stops being a stop.
    list->setProperty("currentIndex", 0);
    list->forceActiveFocus(Qt::TabFocusReason);
    h.settle();
    press(h, Qt::Key_Down);
    ASSERT_EQ(list->property("currentIndex").toInt(), 1);
    const QStringList forward = focus_chain::walk(h);
    EXPECT_EQ(forward.count(u"homeNotes"_s), 1) << forward.join(u' ').toStdString();
}

// A row the list reuses for another note, or takes back from its pool,
// shows that note's own card: its text, its heading and its play control.
TEST(NoteCardView, aScrolledListShowsEachCardWithItsOwnNote) {
    NoteCardViewHarness h({900, 500});
    QHash<QString, std::shared_ptr<Message>> byId;
    QList<std::shared_ptr<Message>> added;
    for (int i = 0; i < 60; ++i) {
        auto note = h.notes.makeNote(MessageSourceType::recorded, u"the words of note %1"_s.arg(i), u"Note %1"_s.arg(i));
        if (i % 2 == 0)
            h.giveAudio(*note);
        added.append(note);
        byId.insert(note->id().toString(QUuid::WithoutBraces), note);
    }
    h.notes.add(added);
    h.settle();
    QQuickItem* list = h.item(u"homeNotes"_s);
    ASSERT_NE(list, nullptr);
    QQuickItem* rows = list->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(rows, nullptr);
    // Each stop lies in the list's extent as the list knows it at that move:
    // the rows have two heights, so its guess of where it starts and ends
    // follows the rows it has made, and those of its cache are made by the
    // clock.
    const ListViewRows along(list);
    const auto settle = [&] { h.settle(); };
    // A stop inside the list holds rows wherever the list's guess of its
    // start lies, so it is taken once.
    const auto below = [&](double distance) {
        along.setPosition(std::min(along.startPosition() + distance, along.endPosition()));
        settle();
        return true;
    };
    const std::pair<const char*, std::function<bool()>> stops[] = {
        {"the start", [&] { return along.moveToTheStart(settle); }},
        {"2000 down", [&] { return below(2000); }},
        {"the end", [&] { return along.moveToTheEnd(settle); }},
        {"1000 down", [&] { return below(1000); }},
        {"the start again", [&] { return along.moveToTheStart(settle); }},
    };
    for (const auto& [name, move] : stops) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(move()) << "the list never rested there";
        int checked = 0;
        for (QQuickItem* row : rows->childItems()) {
            const QPointF top = row->mapToItem(list, QPointF(0, 0));
            // Rows in the pool keep their last place and note, out of sight.
            if (!row->property("cards").isValid() || top.y() + row->height() <= 0 || top.y() >= list->height())
                continue;
            const std::shared_ptr<Message> note = byId.value(row->property("noteId").toString());
            ASSERT_TRUE(note);
            auto* model = row->property("card").value<NoteCardViewModel*>();
            ASSERT_NE(model, nullptr);
            EXPECT_EQ(model->noteId(), row->property("noteId").toString());
            QQuickItem* transcript = h.inCard(*note, u"cardTranscript"_s);
            ASSERT_NE(transcript, nullptr);
            EXPECT_EQ(transcript->property("transcript").toString(), note->text());
            EXPECT_EQ(h.inCard(*note, u"noteHeading"_s)->property("text").toString(), note->title().value_or(u""_s));
            EXPECT_EQ(h.inCard(*note, u"cardPlayButton"_s) != nullptr, note->audioFileURLString().has_value())
                << note->text().toStdString();
            ++checked;
        }
        EXPECT_GE(checked, 2);
    }
}

// A filter switch over a long mixed list, and a query that hides most of it,
// take every row away and show the new ones: the list shows them with the
// delegates of the rows that went, making none anew, and each shows its own
// note.
TEST(NoteCardView, rowsThatStartAfreshTakeTheDelegatesOfTheRowsThatWent) {
    NoteCardViewHarness h({900, 500});
    QList<std::shared_ptr<Message>> added;
    QHash<QString, std::shared_ptr<Message>> byId;
    for (int i = 0; i < 6'000; ++i) {
        const MessageSourceType source = i % 2 ? MessageSourceType::recorded : MessageSourceType::imported;
        added.append(h.notes.makeNote(source, u"%1 note %2"_s.arg(i % 3 ? u"plain"_s : u"marked"_s).arg(i)));
        byId.insert(added.back()->id().toString(QUuid::WithoutBraces), added.back());
    }
    h.notes.add(added);
    h.settle();
    QQuickItem* list = h.item(u"homeNotes"_s);
    ASSERT_NE(list, nullptr);
    QQuickItem* rows = list->property("contentItem").value<QQuickItem*>();
    const auto delegates = [rows] {
        QSet<QQuickItem*> made;
        for (QQuickItem* row : rows->childItems()) {
            if (row->property("cards").isValid())
                made.insert(row);
        }
        return made;
    };
    const QSet<QQuickItem*> first = delegates();
    ASSERT_FALSE(first.isEmpty());
    struct Step {
        const char* name;
        std::function<void()> change;
        std::function<bool(const Message&)> listed;
    };
    const Step steps[] = {
        {"the recorded notes",
         [&] { h.state().setSelectedFilter(MessageFilterOption::recorded); },
         [](const Message& note) { return note.sourceType() == MessageSourceType::recorded; }},
        {"every note", [&] { h.state().setSelectedFilter(MessageFilterOption::all); }, [](const Message&) { return true; }},
        {"a query that hides two thirds",
         [&] {
             h.window().openSearch();
             h.window().setSearchText(u"marked"_s);
         },
         [](const Message& note) { return note.text().startsWith(u"marked"_s); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        h.settle();
        EXPECT_TRUE(first.contains(delegates())) << delegates().size() << " delegates, " << first.size() << " at first";
        auto* top = list->property("currentItem").value<QQuickItem*>();
        int shown = 0;
        for (QQuickItem* row : delegates()) {
            // A row in the pool keeps the note it showed last, out of sight.
            if (row->property("pooled").toBool())
                continue;
            auto* card = row->property("card").value<NoteCardViewModel*>();
            ASSERT_NE(card, nullptr);
            const std::shared_ptr<Message> note = byId.value(card->noteId());
            ASSERT_TRUE(note);
            EXPECT_TRUE(step.listed(*note)) << note->text().toStdString();
            ++shown;
        }
        EXPECT_GE(shown, 2);
        EXPECT_NE(top, nullptr);
    }
}

} // namespace note_card_view_tests
