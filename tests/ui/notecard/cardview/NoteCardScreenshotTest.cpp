// Note cards drawn for real, light and dark, in the states a person meets
// them, and the sheen text alone in both styles and both directions: the
// screenshots are written into the build tree for a person to look at; a few
// pixels are probed, no image is compared whole.
#include "NoteCardViewHarness.h"
#include "ScreenshotProbes.h"
#include "XvfbGui.h"

#include "state/ProgressTicker.h"
#include "library/receipts/AudioImportTransactionReceipt.h"
#include "library/record/VideoImportRecoveryState.h"
#include "support/PrintTo.h"
#include "text/TimestampedTranscriptLines.h"
#include "support/SpinUntil.h"
#include "ui/design/DesignColors.h"
#include "state/recording/RecordingState.h"
#include "state/textservices/TextServicesState.h"
#include "ui/notecard/NoteCardActionTexts.h"

#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQuickItem>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace note_card_screenshots {
namespace {

// Matches by id, not by pointer, so the caller gets the object the state's own list holds. A note
// that is not in the list comes back as it was passed, so the result is null only if the argument
// was.
std::shared_ptr<Message> listed(NoteCardViewHarness& h, const std::shared_ptr<Message>& note) {
    for (const std::shared_ptr<Message>& each : h.state().messages())
        if (each->id() == note->id())
            return each;
    return note;
}

// Sets only the state's side of a running transcription: the flags first, then which note they
// concern. The note's text is left alone, so a scene passes the placeholder text itself. Without
// this call the same text is an interrupted note, as the "interrupted" scene shows.
void startWorking(NoteCardViewHarness& h, const std::shared_ptr<Message>& note) {
    h.state().setTranscribing(true);
    h.state().setCanCancelTranscription(true);
    h.state().setCurrentTranscribingMessage(listed(h, note));
}

// The closing newline lets calls be joined with + into a whole timed transcript. The three values
// go in through one arg call, which fills all the places in a single pass, so a "%1" inside the
// spoken text stays as it is.
QString timedLine(double start, double end, const QString& text) {
    return u"[%1 --> %2] %3\n"_s.arg(formatLineTime(start), formatLineTime(end), text);
}

// A note shaped before it is listed (the card reads what it shows when it is
// made), with its audio on disk unless asked otherwise.
std::shared_ptr<Message> addShaped(NoteCardViewHarness& h, MessageSourceType source, const QString& text,
                                   std::optional<QString> title, const std::function<void(Message&)>& shape,
                                   bool withAudio = true) {
    // The title is moved from here on, so nothing below may read it.
    std::shared_ptr<Message> note = h.notes.makeNote(source, text, std::move(title));
    // The failed and interrupted import scenes pass false, so their notes are listed with no audio
    // given to them.
    if (withAudio)
        h.giveAudio(*note);
    // Runs after the audio is given and before the note is added: whatever it sets on the note or
    // writes to disk is in place when the card is made. A shape must not look for the card, which
    // does not exist yet.
    shape(*note);
    h.notes.add({note});
    h.settle();
    h.passParseDelay();
    return note;
}

// Null when the note has no card, and also when the card's property holds another type, since the
// variant then yields a default pointer. Callers check it before use.
NoteCardViewModel* cardModel(NoteCardViewHarness& h, const Message& note) {
    QQuickItem* card = h.cardOf(note);
    return card ? card->property("card").value<NoteCardViewModel*>() : nullptr;
}

// Scene coordinates, rounded to whole pixels, which is what the mouse calls on the view take. The
// point is right only for the layout of the moment, so it must be taken after settling and used
// before the item moves.
QPoint centreOf(QQuickItem* item) {
    return item->mapToScene({item->width() / 2, item->height() / 2}).toPoint();
}

// The pointer moved onto the card, as a person reaching for its buttons.
void hoverOver(NoteCardViewHarness& h, const Message& note) {
    QQuickItem* card = h.cardOf(note);
    // A failed ASSERT leaves only this helper. The calling scene carries on without the hover, and
    // the failure stays recorded against the test.
    ASSERT_NE(card, nullptr);
    // From the window's corner first: a move to where the pointer already
    // is (the last scene's card sat there too) reaches nobody.
    QTest::mouseMove(h.view.get(), {h.view->width() - 2, h.view->height() - 2});
    // The second move is the one that enters the card. It lands on the centre, so a click on one
    // of the card's buttons needs its own point.
    QTest::mouseMove(h.view.get(), centreOf(card));
    h.settle();
}

// A popup declared in an item of the window (a popup is not an item, so the
// item tree does not hold it), or null.
QObject* popupNamed(const NoteCardViewHarness& h, const QString& name) {
    // Walks the items breadth first, from the content item down, and looks through the plain
    // QObject children of each, where a popup declared inside an item is found.
    QList<QQuickItem*> pending{h.view->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem* next = pending.takeFirst();
        for (QObject* child : next->children()) {
            // The name alone could belong to an ordinary item, so the object must also have an
            // "opened" property. isValid says only that the property exists: a closed popup is
            // returned too, and callers wait for it to open themselves.
            if (child->objectName() == name && child->property("opened").isValid())
                return child;
        }
        pending.append(next->childItems());
    }
    return nullptr;
}

// A still of the video, as the import writes it beside the note's audio:
// a sky over a green hill, so that its blurred backdrop reads as a picture.
void writeThumbnail(const QString& path) {
    // A new QImage of this format has unset pixels, so the sky has to cover the whole rectangle
    // before anything else is drawn.
    QImage image(480, 270, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, image.height());
    sky.setColorAt(0, QColor(70, 130, 200));
    sky.setColorAt(1, QColor(235, 190, 130));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(60, 110, 60));
    // The centre lies below the picture: with a vertical radius of 130 the top of the hill is at y
    // = 330 - 130 = 200, and the lower edge at 270 cuts it off. It runs out of the left side and
    // meets the bottom near x = 406.
    painter.drawEllipse(QPointF(140, 330), 300, 130);
    // The painter has to let go of the image before it is saved, so that all the drawing is in it.
    painter.end();
    ASSERT_TRUE(image.save(path, "JPEG"));
}

// Shared by the scenes that need a finished note, so a change of wording or length here changes
// all of their pictures.
QString readyText() {
    return u"We went through the release plan and agreed to ship the importer first, then the exporter "
           "once the subtitles read well."_s;
}

// One row of the scene table. The test builds a fresh harness of the given size, runs prepare,
// lets the window settle, checks shows and opens, and only then takes the picture.
struct Scene {
    // Part of the screenshot's name, so it must be unique in the table or one picture would
    // replace another. The test also compares it to find the scene whose playback band it probes.
    const char* name;
    QSize size;
    // Runs once for each look, with a new harness each time, so it must set up everything it needs
    // and leave nothing for the next scene. An ASSERT that fails inside ends this function only,
    // not the test.
    std::function<void(NoteCardViewHarness&)> prepare;
    // An item that must show then.
    const char* shows;
    // A popup that must be open then, or none.
    const char* opens;
};

// The rows are filled by position: name, size, prepare, shows, opens. With 19 scenes and two looks
// a full run writes 38 pictures.
const Scene kScenes[] = {
    {"working-live", {1000, 600},
     [](NoteCardViewHarness& h) {
         h.addNote(u"An earlier note that is done."_s, u"Earlier"_s);
         const auto note = h.addNote(u"Transcribing..."_s, u"Standup"_s);
         startWorking(h, note);
         h.state().setStreamingTranscription(true);
         // The streamed text is kept in the state, apart from the note, and this id ties it to the
         // note being worked on. The next scene sets no streaming at all and expects the
         // placeholder instead.
         h.state().setStreamingMessageId(note->id());
         // Holds a paragraph break and stops in the middle of a word, as text that is still
         // arriving does.
         h.state().setStreamingAccumulatedText(
             u"We went through the release plan and agreed to ship the importer first.\n\n"
             "Then the team looked at the open bugs, and the one about the clipboard is still being wri"_s);
     },
     "cardLivePreview", nullptr},
    {"working-placeholder", {1000, 600},
     [](NoteCardViewHarness& h) {
         h.addNote(u"An earlier note that is done."_s, u"Earlier"_s);
         startWorking(h, h.addNote(u"Transcribing..."_s));
     },
     "cardPlaceholder", nullptr},
    {"failed-and-no-speech", {1000, 600},
     [](NoteCardViewHarness& h) {
         const auto failed = h.addNote(u"Transcribing..."_s, u"Interview"_s);
         // The text is still the placeholder, so it is the status that must make this card read as
         // failed. Both notes are changed after they were listed, and the test's own settling lets
         // the cards follow.
         failed->setTranscriptionStatus(MessageTranscriptionStatus::failed);
         failed->setTranscriptionFailureDetail(u"The speech model stopped answering before the end of the audio."_s);
         const auto silent = h.addNote(u""_s, u"Pocket recording"_s);
         silent->setTranscriptionStatus(MessageTranscriptionStatus::noSpeech);
         silent->setTransientRetryNotice(u"Retrying did not find speech either."_s);
     },
     "cardStatus", nullptr},
    {"playing-wrapped-band", {800, 600},
     [](NoteCardViewHarness& h) {
         const QString first = u"Good morning, this is the weekly planning call."_s;
         const QString second =
             u"The second line is the one being spoken now, and it is long enough to wrap over several lines of "
             "the card, so the band shows one rounded piece behind each of them."_s;
         const QString third = u"A last short line."_s;
         // The timed lines carry the same three sentences as the plain text, in the same order.
         // Their spans meet without gaps: 0 to 3, 3 to 12 and 12 to 15.
         const auto note = h.addNote(first + u' ' + second + u' ' + third, u"Planning call"_s, true,
                                     timedLine(0, 3, first) + timedLine(3, 12, second) + timedLine(12, 15, third));
         QQuickItem* card = h.cardOf(*note);
         ASSERT_NE(card, nullptr);
         card->property("card").value<NoteCardViewModel*>()->toggle();
         h.settle();
         // Five lies between 3 and 12, so the long second line is the one being spoken. The clock
         // is set after playback has started and settled, so that the start does not come after
         // it.
         h.state().recording().playbackClock->setCurrentTime(5);
         h.settle();
     },
     "playbackBand", nullptr},
    {"ready-with-toolbar", {1000, 600},
     [](NoteCardViewHarness& h) {
         h.addNote(u"A note the pointer is not on."_s, u"Earlier"_s);
         const auto note = h.addNote(readyText(), u"Release plan"_s);
         hoverOver(h, *note);
     },
     "cardMoreActionsButton", nullptr},
    {"copied-badge", {1000, 600},
     [](NoteCardViewHarness& h) {
         const auto note = h.addNote(readyText(), u"Release plan"_s);
         NoteCardViewModel* card = cardModel(h, *note);
         ASSERT_NE(card, nullptr);
         // Called on the model, so the pointer plays no part. The badge must outlast the test's
         // wait of 400 ms, because it is looked for after that.
         card->copy();
     },
     "cardCopiedBadge", nullptr},
    {"more-actions-menu", {1000, 700},
     [](NoteCardViewHarness& h) {
         const auto note = h.addNote(readyText(), u"Release plan"_s);
         hoverOver(h, *note);
         // The card takes the hover a turn later and then makes its buttons.
         QQuickItem* button = nullptr;
         // The search is repeated inside the wait, and the found button is kept in the outer
         // variable. The click below needs that pointer, so the lambda captures by reference.
         ASSERT_TRUE(spinUntil([&] { return (button = h.inCard(*note, u"moreActionsPressButton"_s)) != nullptr; }));
         QTest::mouseClick(h.view.get(), Qt::LeftButton, {}, centreOf(button));
     },
     "cardMoreActionsButton", "moreActionsMenu"},
    {"translate-menu", {1000, 760},
     [](NoteCardViewHarness& h) {
         // Both translation calls are answered by lambdas that start no work, so the scene can go
         // through the menu without a text service running.
         h.state().textServices().translateWithSavedTarget = [](std::shared_ptr<Message>) { return 0; };
         h.state().textServices().translateToLanguage = [](std::shared_ptr<Message>, QString) { return 0; };
         // Gives the languages menu a saved choice to mark. The check mark asserted at the end of
         // this scene depends on it.
         h.state().setTranslationTargetLanguage(u"fr"_s);
         const auto note = h.addNote(readyText(), u"Release plan"_s);
         hoverOver(h, *note);
         QQuickItem* button = nullptr;
         ASSERT_TRUE(spinUntil([&] { return (button = h.inCard(*note, u"moreActionsPressButton"_s)) != nullptr; }));
         QTest::mouseClick(h.view.get(), Qt::LeftButton, {}, centreOf(button));
         QObject* more = popupNamed(h, u"moreActionsMenu"_s);
         // The pointer is tested first, since popupNamed may return null. The menu must be open
         // before its entries are looked up and clicked.
         ASSERT_TRUE(more && spinUntil([&] { return h.isOpen(more); }));
         // The Translate item opens its languages, the saved one checked.
         QQuickItem* opener = h.menuEntry(more, NoteCardActionTexts::kTranslate.text());
         ASSERT_NE(opener, nullptr);
         QTest::mouseClick(h.view.get(), Qt::LeftButton, {}, centreOf(opener));
         // Looked up through the note's card by its own name. The scene's last field names the
         // outer menu, so that one must still be open beside the languages when the picture is
         // taken.
         QObject* languages = h.menuOf(*note, u"submenu-translate-menu"_s);
         ASSERT_TRUE(languages && spinUntil([&] { return h.isOpen(languages); }));
         ASSERT_FALSE(h.items(u"menuCheckMark"_s).isEmpty());
     },
     "menuCheckMark", "moreActionsMenu"},
    {"translation-target-picker", {1000, 700},
     [](NoteCardViewHarness& h) {
         // Answers 1 where the translate-menu scene answers 0. After this answer translateNote is
         // expected to lead to the picker, which the scene then waits for.
         h.state().textServices().translateWithSavedTarget = [](std::shared_ptr<Message>) { return 1; };
         h.state().textServices().translateToLanguage = [](std::shared_ptr<Message>, QString) { return 0; };
         h.addNote(u"An earlier note that is done."_s, u"Earlier"_s);
         const auto note = h.addNote(readyText(), u"Release plan"_s);
         NoteCardViewModel* card = cardModel(h, *note);
         ASSERT_NE(card, nullptr);
         card->translateNote();
         QObject* picker = popupNamed(h, u"translationTargetPopup"_s);
         ASSERT_TRUE(picker && spinUntil([&] { return h.isOpen(picker); }));
         // The pointer on a row shows its hover fill.
         QQuickItem* row = h.item(u"translationTargetRow-zh-Hant"_s);
         ASSERT_NE(row, nullptr);
         QTest::mouseMove(h.view.get(), centreOf(row));
         ASSERT_TRUE(spinUntil([row] { return row->property("isHovered").toBool(); }));
     },
     "translationTargetPicker", "translationTargetPopup"},
    {"context-menu", {1000, 700},
     [](NoteCardViewHarness& h) {
         const auto note = h.addNote(readyText(), u"Release plan"_s);
         hoverOver(h, *note);
         // Fetched again for its size: the right click goes to a third of the width and half the
         // height, a point on the transcript and not on the buttons.
         QQuickItem* card = h.cardOf(*note);
         ASSERT_NE(card, nullptr);
         // A right click on the card's text, the pointer already on the card.
         QTest::mouseClick(h.view.get(), Qt::RightButton, {},
                           card->mapToScene({card->width() / 3, card->height() / 2}).toPoint());
     },
     "cardTranscript", "cardContextMenu"},
    {"inline-editor", {1000, 600},
     [](NoteCardViewHarness& h) {
         const auto note = h.addNote(readyText(), u"Release plan"_s);
         NoteCardViewModel* card = cardModel(h, *note);
         ASSERT_NE(card, nullptr);
         // Opens the editor through the model, with no double click or menu on the way.
         card->beginEdit();
     },
     "cardInlineEditor", nullptr},
    {"audio-import-notices", {1000, 700},
     [](NoteCardViewHarness& h) {
         addShaped(
             h, MessageSourceType::imported, u"Processing audio..."_s, u"Lecture"_s,
             [](Message& note) {
                 AudioImportTransactionReceipt receipt;
                 // The two notes differ in the stage and in what goes with it: this one carries an
                 // error text and no media, the interrupted one carries media and no error text.
                 receipt.stage = AudioImportStage::failed;
                 receipt.errorDescription = u"The file could not be decoded."_s;
                 note.setAudioImportTransaction(receipt);
             },
             false);
         addShaped(
             h, MessageSourceType::imported, u"Processing audio..."_s, u"Interview"_s,
             [](Message& note) {
                 AudioImportTransactionReceipt receipt;
                 receipt.stage = AudioImportStage::recoverableInterrupted;
                 // Filled by position, so a field added to or moved within the receipt type shifts
                 // these values. The scene writes no file of this name.
                 receipt.ownedMedia = OwnedAudioImportReceipt{u"staged.m4a"_s, 5, QString(), 0, {}, {}, {}, {}, {}};
                 note.setAudioImportTransaction(receipt);
             },
             false);
     },
     "cardImportNotice", nullptr},
    {"video-import-notices", {1000, 700},
     [](NoteCardViewHarness& h) {
         addShaped(
             h, MessageSourceType::imported, u"Extracting audio..."_s, u"Site visit"_s,
             [](Message& note) {
                 note.setOriginalVideoURLString(u"file:///videos/site-visit.mp4"_s);
                 // A retry is on offer and there is an error text to show. The second note has
                 // neither: its source is unavailable, and no message is set.
                 note.setVideoImportRecoveryState(VideoImportRecoveryState::retryAvailable);
                 note.setVideoImportErrorMessage(u"The decoder stopped before the end of the video."_s);
             },
             false);
         addShaped(
             h, MessageSourceType::imported, u"Extracting audio..."_s, u"Keynote"_s,
             [](Message& note) {
                 note.setOriginalVideoURLString(u"file:///videos/keynote.mp4"_s);
                 note.setVideoImportRecoveryState(VideoImportRecoveryState::sourceUnavailable);
             },
             false);
     },
     "cardImportNotice", nullptr},
    {"interrupted", {1000, 600},
     [](NoteCardViewHarness& h) {
         h.addNote(u"An earlier note that is done."_s, u"Earlier"_s);
         // Its placeholder is still the text, yet nothing works on it.
         h.addNote(u"Transcribing..."_s, u"Pocket recording"_s);
     },
     "cardErrorNotice", nullptr},
    {"polishing", {1000, 600},
     [](NoteCardViewHarness& h) {
         addShaped(h, MessageSourceType::recorded, readyText(), u"Release plan"_s,
                   [](Message& note) { note.setIsPolishing(true); });
     },
     "cardPolishingNotice", nullptr},
    {"long-note-cut-at-ten-lines", {1000, 700},
     [](NoteCardViewHarness& h) {
         QStringList lines;
         // Thirty separate lines, three times the ten in the scene's name, so the note is cut
         // whatever the width of the card.
         for (int line = 1; line <= 30; ++line)
             lines.append(u"Line %1 of the transcript, which goes on for a while."_s.arg(line));
         h.addNote(lines.join(u'\n'), u"Quarterly review"_s);
     },
     "viewFullTranscriptButton", nullptr},
    {"video-note-with-thumbnail", {1000, 600},
     [](NoteCardViewHarness& h) {
         addShaped(h, MessageSourceType::imported, readyText(), u"Site visit"_s, [&h](Message& note) {
             // Named after the note's id, so the file belongs to this note alone. The picture is
             // written before the note is listed, and the note keeps the bare file name, not the
             // path.
             const QString name = note.id().toString(QUuid::WithoutBraces) + u".jpg"_s;
             writeThumbnail(h.audio.file(name));
             note.setOriginalVideoURLString(u"file:///videos/site-visit.mp4"_s);
             note.setVideoThumbnailFilename(name);
         });
         QQuickItem* thumbnail = h.item(u"cardVideoThumbnail"_s);
         ASSERT_NE(thumbnail, nullptr);
         // Read on a worker thread.
         ASSERT_TRUE(spinUntil([&] { return thumbnail->property("hasImage").toBool(); }));
     },
     "cardVideoThumbnail", nullptr},
    {"long-and-rtl-titles", {800, 600},
     [](NoteCardViewHarness& h) {
         // 38 characters six times over, 228 in all, far more than a window 800 wide can show on
         // one line. The Hebrew title below is long too and the Arabic one short, so right-to-left
         // headings appear in both lengths.
         h.addNote(u"short text"_s, QString(u"A very long title that keeps on going "_s).repeated(6));
         h.addNote(u"\u05D8\u05E7\u05E1\u05D8 \u05E7\u05E6\u05E8 \u05E9\u05DC \u05E4\u05EA\u05E7"_s,
                   u"\u05DB\u05D5\u05EA\u05E8\u05EA \u05D0\u05E8\u05D5\u05DB\u05D4 \u05DE\u05D0\u05D5\u05D3 "_s.repeated(8));
         h.addNote(u"\u0646\u0635 \u0642\u0635\u064A\u0631"_s, u"\u0639\u0646\u0648\u0627\u0646"_s);
     },
     "noteHeading", nullptr},
    {"ten-thousand-notes-one-selected", {1000, 700},
     [](NoteCardViewHarness& h) {
         QList<std::shared_ptr<Message>> notes;
         notes.reserve(10'000);
         // Every third note has a title, starting with the first: 0, 3, 6 and on to 9999, which
         // makes 3334 with a title and 6666 without. Cards of both heights are thus mixed all
         // through the list.
         for (int i = 0; i < 10'000; ++i)
             notes.append(h.notes.makeNote(MessageSourceType::recorded,
                                           u"Note %1: the words of a note long enough to wrap onto a second line "
                                           "of its card at the smallest size of the window."_s.arg(i),
                                           i % 3 == 0 ? std::optional<QString>(u"Title %1"_s.arg(i)) : std::nullopt));
         // Added as one list in a single call, and without audio, to keep ten thousand notes
         // affordable.
         h.notes.add(notes);
         h.settle();
         QQuickItem* list = h.item(u"homeNotes"_s);
         ASSERT_NE(list, nullptr);
         list->forceActiveFocus(Qt::TabFocusReason);
         // The index counts from zero, so this selects the second row. The list is given the focus
         // first, as if by the Tab key, so the selection is drawn in a focused list.
         list->setProperty("currentIndex", 1);
     },
     "homeNotes", nullptr},
};

struct Look {
    const char* name;
    // Handed to setDark and also used to resolve the colour tokens the probes compare with, so the
    // window and the expected colour cannot differ in look.
    bool dark;
};

const Look kLooks[] = {{"light", false}, {"dark", true}};

} // namespace

// An ASSERT that fails in this body ends the whole test, and the scenes after it are not drawn.
// The EXPECT checks let the run go on.
TEST(NoteCardScreenshot, drawsEachCardStateInBothLooks) {
    if (!xvfbAvailable())
        GTEST_SKIP() << "Xvfb is not installed";
    for (const Look& look : kLooks) {
        for (const Scene& scene : kScenes) {
            SCOPED_TRACE(std::string(scene.name) + " " + look.name);
            // The server's own pointer rests away from the window: left
            // where it is, it would hover whatever card lies under it as the
            // window shows, and only scenes that move it say where it is.
            QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight());
            // Made anew for every scene and look, after the pointer is parked, and destroyed at
            // the end of the turn, so no notes, popups or playback carry over.
            NoteCardViewHarness h(scene.size);
            // Set before prepare, so the cards are made in the look they are drawn in.
            h.setDark(look.dark);
            scene.prepare(h);
            h.settle();
            // Page entrances and the final text's fade settle.
            QTest::qWait(400);
            ASSERT_TRUE(h.shows(QString::fromLatin1(scene.shows)));
            if (scene.opens) {
                QObject* popup = popupNamed(h, QString::fromLatin1(scene.opens));
                ASSERT_NE(popup, nullptr);
                // Finding the popup does not mean it is open, so its state is waited for
                // separately.
                EXPECT_TRUE(spinUntil([popup] { return popup->property("opened").toBool(); }));
                // Its entries give it more height than its padding alone.
                EXPECT_GT(popup->property("height").toDouble(), 20.0);
            }
            // Taken only after the item and popup checks, so the probes below read the same image
            // that is saved.
            const QImage image = h.view->grabWindow();
            saveScreenshot(image, u"card-%1-%2"_s.arg(QString::fromLatin1(scene.name), QString::fromLatin1(look.name)));

            // The list's page keeps its token behind the cards.
            QQuickItem* pageArea = h.item(u"pageArea"_s);
            ASSERT_NE(pageArea, nullptr);
            // The probe sits 3 pixels in from the bottom right corner of the page, clear of the
            // cards. A distance of up to 6 is allowed.
            EXPECT_LE(colorDistance(pixelAt(image, pageArea, {pageArea->width() - 3, pageArea->height() - 3}),
                               colorToken(ColorToken::appBackground).resolved(look.dark)),
                      6);
            // The light band lies behind the words, reaching past them at the
            // start of each line; the dark one is clear and colours the words.
            if (QString::fromLatin1(scene.name) == u"playing-wrapped-band"_s && !look.dark) {
                const QList<QQuickItem*> pieces = h.shownItems(u"playbackBand"_s);
                // Two pieces or more prove that the spoken line wrapped, with a piece behind each
                // of its lines.
                EXPECT_GE(pieces.size(), 2);
                // Each piece is probed 2.5 pixels from its left edge at half its height, ahead of
                // the first letter, so the fill is read and not the text.
                for (QQuickItem* piece : pieces)
                    EXPECT_LE(colorDistance(pixelAt(image, piece, {2.5, piece->height() / 2}),
                                       colorToken(ColorToken::playbackBandFill).resolved(false)),
                              12);
            }
        }
    }
}

// Four cases in two looks give eight pictures. Only the host page with the sheen text is loaded,
// with no notes or cards around it.
TEST(NoteCardScreenshot, drawsTheSheenTextMidSweepInBothStylesAndDirections) {
    if (!xvfbAvailable())
        GTEST_SKIP() << "Xvfb is not installed";
    struct Case {
        const char* name;
        bool toolbar;
        bool mirrored;
        QString text;
    };
    // Each style is drawn once in each direction, with Hebrew text for the mirrored layout. The
    // card texts are longer than the toolbar ones so that they wrap.
    const Case cases[] = {
        {"toolbar-ltr", true, false, u"Identifying speakers in a long meeting recording"_s},
        {"toolbar-rtl", true, true, u"\u05DE\u05D6\u05D4\u05D4 \u05D3\u05D5\u05D1\u05E8\u05D9\u05DD \u05D1\u05D4\u05E7\u05DC\u05D8\u05D4 \u05D0\u05E8\u05D5\u05DB\u05D4 \u05E9\u05DC \u05E4\u05D2\u05D9\u05E9\u05D4"_s},
        {"card-ltr", false, false,
         u"Transcribing the recording of the morning meeting, which ran over the hour and wraps onto more lines."_s},
        {"card-rtl", false, true,
         u"\u05DE\u05EA\u05DE\u05DC\u05DC \u05D0\u05EA \u05D4\u05D4\u05E7\u05DC\u05D8\u05D4 \u05E9\u05DC \u05D4\u05E4\u05D2\u05D9\u05E9\u05D4 \u05E9\u05DC \u05D4\u05D1\u05D5\u05E7\u05E8, \u05E9\u05E0\u05DE\u05E9\u05DB\u05D4 \u05D9\u05D5\u05EA\u05E8 \u05DE\u05E9\u05E2\u05D4 \u05D5\u05E2\u05D5\u05D1\u05E8\u05EA \u05DC\u05E9\u05D5\u05E8\u05D5\u05EA \u05E0\u05D5\u05E1\u05E4\u05D5\u05EA."_s},
    };
    for (const Look& look : kLooks) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + look.name);
            QuickViewHarness h;
            // The macro is joined to the file name as adjacent string literals, so the build must
            // define it as a quoted path. The three values are handed over with the load and
            // decide style, direction and text.
            h.load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR "/SheenTextHost.qml")),
                   {{u"toolbar"_s, c.toolbar}, {u"mirrored"_s, c.mirrored}, {u"sheenText"_s, c.text}});
            h.setDark(look.dark);
            QQuickItem* sheen = h.item(u"sheenText"_s);
            QQuickItem* band = h.item(u"transcribingSheenBand"_s);
            ASSERT_TRUE(sheen && band);
            // Checked before the wait below, which needs a moving band.
            ASSERT_TRUE(sheen->property("sweeping").toBool());
            const double from = sheen->property("sweepFromX").toDouble();
            const double to = sheen->property("sweepToX").toDouble();
            // The ends are compared in x: a mirrored sweep starts at the larger value and finishes
            // at the smaller one.
            EXPECT_EQ(to < from, c.mirrored) << "a right-to-left layout sweeps leftwards";
            // Caught in the middle third of a pass.
            const auto progress = [&] { return (band->x() + band->width() / 2 - from) / (to - from); };
            // Progress is the share of the way covered, in either direction: from 300 to -100 with
            // the band's centre at 100 gives -200 / -400 = 0.5. Were both ends equal, the quotient
            // would be infinite or not a number and the condition could not hold. The band keeps
            // moving, so the grab has to follow at once.
            ASSERT_TRUE(spinUntil([&] { return progress() > 0.35 && progress() < 0.65; }));
            const QImage image = h.view->grabWindow();
            saveScreenshot(image, u"sheen-%1-%2"_s.arg(QString::fromLatin1(c.name), QString::fromLatin1(look.name)));
            // The corner of the host page is free of text and sheen, so it must show the message
            // background, not the app background the card scenes are checked against.
            EXPECT_LE(colorDistance(pixelAt(image, h.root(), {2, 2}),
                               colorToken(ColorToken::messageBackground).resolved(look.dark)),
                      6);
        }
    }
}

} // namespace note_card_screenshots
