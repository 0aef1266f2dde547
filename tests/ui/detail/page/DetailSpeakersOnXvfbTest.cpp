// The speaker button and its popover in a real window on the test's own X
// server: Space opens the popover, Tab reaches its button, Escape closes it
// and gives the keyboard back; and the button's forms, each popover form and
// the re-run confirmation drawn light and dark for a person to look at.
#include "DetailSpeakersFixture.h"
#include "DetailPageWindow.h"
#include "ScreenshotProbes.h"
#include "XvfbGui.h"

#include "platform/dialogs/QtDialogService.h"
#include "support/PrintTo.h"
#include "support/QuickItemSearch.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/XTestKeyTaps.h"
#include "ui/view/QuickViewHarness.h"
#include "ui/speakerview/SpeakerEditUndo.h"

#include <QApplication>
#include <QMessageBox>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The nearest named item from the one that has the keyboard.
QString speakerFocusedName(QQuickWindow& window) {
    // The name comes from the shared search helper, so the key tests compare one string instead of
    // walking the item tree themselves.
    return focusedItemName(window);
}

// Puts the speaker fixture's page into the window template, so the same note, manager and fake
// dialogs sit behind a page that takes real key taps and can be grabbed as an image.
class DetailSpeakersOnXvfb : public DetailPageWindowTest<DetailSpeakersFixture> {
protected:
    // Runs the page's queued turns before settling the window, so a test starts from a page whose
    // deferred loading is done. Tests that change the look afterwards settle again.
    DetailedTranscriptionViewModel& show(const std::shared_ptr<Message>& note) {
        DetailedTranscriptionViewModel& shown = showPage(note);
        runTurns();
        settle();
        return shown;
    }
    // A popover's content lives in its own item tree under the window.
    bool popoverShown() {
        // A popover that is not found counts as not shown. Waiting for the false answer therefore
        // proves a close only after an earlier wait has seen the popover open, which is the order
        // the tests keep.
        QObject* popover = view->findChild<QObject*>(u"detailSpeakerPopover"_s);
        return popover && popover->property("opened").toBool();
    }
    // The note has words and times but its audio URL names gone.m4a, which is not written here, so
    // the page sees audio that is missing until giveAudio is called. The single line runs from 0
    // to 4 seconds, the span the undo test gives its speaker turn.
    std::shared_ptr<Message> noteWithLostAudio() {
        const std::shared_ptr<Message> note = addNote(u"We went through the plan for the spring release."_s, false);
        note->setTitle(u"Planning meeting"_s);
        note->setTimestampedText(u"[00:00:00.000 --> 00:00:04.000] We went through the plan for the spring release."_s);
        note->setAudioFileURLString(QUrl::fromLocalFile(audio.path() + u"/gone.m4a"_s).toString());
        return note;
    }
};

} // namespace

TEST_F(DetailSpeakersOnXvfb, spaceOpensThePopoverTabReachesItsButtonEscapeGivesTheKeysBack) {
    DetailedTranscriptionViewModel& shown = show(noteWithLostAudio());
    tap(X11Key::tab);
    tap(X11Key::tab);
    // Space goes to whatever item has the keyboard, so the test stops here if two Tabs did not
    // land on the button.
    ASSERT_EQ(speakerFocusedName(*view), u"detailSpeakerButton"_s);

    tap(X11Key::space);
    ASSERT_TRUE(spinUntil([&] { return popoverShown(); }));
    EXPECT_TRUE(shown.showSpeakerCapabilityPopover());
    // The keyboard moves into the popover some time after it opens, hence the wait instead of a
    // direct comparison.
    EXPECT_TRUE(spinUntil([&] { return speakerFocusedName(*view) == u"detailSpeakerPopoverAction"_s; }))
        << speakerFocusedName(*view).toStdString();
    // The action is the popover's one Tab stop, so Tab comes round to it again instead of escaping
    // to the page behind.
    tap(X11Key::tab);
    EXPECT_EQ(speakerFocusedName(*view), u"detailSpeakerPopoverAction"_s) << "the popover keeps the keyboard";

    tap(X11Key::escape);
    EXPECT_TRUE(spinUntil([&] { return !popoverShown(); }));
    // The view model's flag has to follow a close made by the keyboard. If it stayed true, the
    // page's state and the window would disagree.
    EXPECT_FALSE(shown.showSpeakerCapabilityPopover());
    EXPECT_EQ(speakerFocusedName(*view), u"detailSpeakerButton"_s);
    // Space was meant for the speaker button alone. A file panel here would mean a key had also
    // pressed the popover's action.
    EXPECT_EQ(dialogs.filePanelCount(), 0);
}

// The name ends each screenshot's file name and also becomes part of the test's name, so it must
// be unique and hold just letters, digits or underscores.
struct SpeakerLook {
    const char* name;
    bool dark;
};

// Adds the parameter to a fixture that is already a test class, so each TEST_P below runs once per
// look.
class DetailSpeakerScreenshots : public DetailSpeakersOnXvfb, public ::testing::WithParamInterface<SpeakerLook> {};

// The button per state (symbol, phrase with ring, ring alone), each popover
// form (missing audio, a failure with retry, restoring) and the re-run
// confirmation.
TEST_P(DetailSpeakerScreenshots, drawsTheButtonPopoversAndConfirmation) {
    const SpeakerLook look = GetParam();
    const QString suffix = QString::fromLatin1(look.name);
    const std::shared_ptr<Message> note = noteWithLostAudio();
    DetailedTranscriptionViewModel& shown = show(note);
    setDark(look.dark);
    settle();
    // Settles before each grab so that the picture shows the state just set. With the dark look,
    // "popover-failed" is saved as detail-speakers-popover-failed-dark.
    const auto shoot = [&](const QString& name) {
        settle();
        saveScreenshot(view->grabWindow(), u"detail-speakers-"_s + name + u'-' + suffix);
    };

    shown.setShowSpeakerCapabilityPopover(true);
    ASSERT_TRUE(spinUntil([&] { return popoverShown(); }));
    shoot(u"popover-missing-audio"_s);
    shown.setShowSpeakerCapabilityPopover(false);
    // Waiting for the close matters: the next wait for an open popover could otherwise be met by
    // this one, and the picture would show the old form.
    ASSERT_TRUE(spinUntil([&] { return !popoverShown(); }));

    // The audio is put back before the error is set, so this form is drawn for a note that has its
    // file and a failed action.
    giveAudio(*note);
    shown.setSpeakerActionErrorMessage(u"Speaker identification is not available in this build"_s);
    shown.setShowSpeakerCapabilityPopover(true);
    ASSERT_TRUE(spinUntil([&] { return popoverShown(); }));
    shoot(u"popover-failed"_s);
    shown.setShowSpeakerCapabilityPopover(false);
    shown.setSpeakerActionErrorMessage(std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return !popoverShown(); }));

    // The manager works for one note at a time, so this note is made the active one before the
    // state says 42 percent is done.
    parts->manager.setActiveMessageID(note->id());
    parts->manager.setState(DiarizationManagerState::diarizing(0.42));
    harness.clock.advance(1.0);
    shoot(u"button-identifying"_s);
    // This checks the button's form by value; the pictures themselves are compared with nothing
    // and need a person to look.
    EXPECT_EQ(named(u"detailSpeakerButton"_s)->property("labelKind").toInt(), int(DetailPageSpeakers::ProgressLabel));
    // Back to idle, or the identifying progress would still be there when the restoring button is
    // drawn.
    parts->manager.setActiveMessageID(std::nullopt);
    parts->manager.setState(DiarizationManagerState::idle());

    shown.setRestoringSpeakerMedia(true);
    shoot(u"button-restoring"_s);
    // The file that giveAudio supplied goes away again, so the popover is drawn for audio that is
    // missing while its restore runs.
    QFile::remove(QUrl(note->audioFileURLString().value_or(QString())).toLocalFile());
    shown.setShowSpeakerCapabilityPopover(true);
    ASSERT_TRUE(spinUntil([&] { return popoverShown(); }));
    shoot(u"popover-restoring"_s);
    shown.setShowSpeakerCapabilityPopover(false);
    shown.setRestoringSpeakerMedia(false);
    ASSERT_TRUE(spinUntil([&] { return !popoverShown(); }));
    shoot(u"button-symbol"_s);

    // The page's confirmation, as the program's dialogs draw it.
    note->setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u"Ann"_s}});
    // S1 already has a name when the identification is asked for again, and the request ends in
    // one alert held by the fake dialogs.
    speakerPart->runSpeakerIdentification(std::nullopt, true);
    runTurns();
    ASSERT_EQ(dialogs.count(), 1);
    QtDialogService real;
    // The recorded alert is handed to the real dialog service, so the box carries the page's own
    // texts and buttons. The empty callback drops the answer, and no identification starts from
    // it.
    real.showAlert(dialogs.last(), [](int) {});
    QMessageBox* box = nullptr;
    // The service does not hand its box back, so it is looked up among the application's visible
    // top-level widgets.
    ASSERT_TRUE(spinUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<QMessageBox*>(widget); found && found->isVisible())
                box = found;
        }
        return box != nullptr;
    }));
    saveScreenshot(box->grab().toImage(), u"detail-speakers-confirmation-"_s + suffix);
    box->reject();
    // Lets the close be handled while the dialog service is still alive.
    QCoreApplication::processEvents();
}

// The undo toast of a rename over the top of the page's content; a click on
// its Undo button puts the note's names back.
TEST_P(DetailSpeakerScreenshots, drawsTheUndoToastWhoseButtonUndoes) {
    const SpeakerLook look = GetParam();
    const std::shared_ptr<Message> note = noteWithLostAudio();
    note->setSpeakerTurns(QList<SpeakerTurn>{SpeakerTurn{QUuid::createUuid(), u"S1"_s, 0, 4}});
    show(note);
    setDark(look.dark);
    // The rename runs inside record, which notes what the change did and returns the way to undo
    // it. runTask waits for the whole task.
    const SpeakerEditUndo::Recording renamed =
        runTask(SpeakerEditUndo::record(note, SpeakerEditUndo::Kind::Case::renamed, u"S1"_s, {}, [&] {
            return parts->manager.renameSpeaker(note, notesHost, u"S1"_s, u"Ann Lee"_s);
        }));
    ASSERT_TRUE(renamed.undo);
    // Hands the undo to the page's speaker part directly, since the rename was made through the
    // manager and not through the page.
    speakerPart->speakerEditUndoable(*renamed.undo);
    settle();
    // The slot's toast is a repeater's, outside the window's object tree.
    QQuickItem* slot = named(u"detailSpeakerUndoSlot"_s);
    ASSERT_TRUE(slot);
    const auto inSlot = [slot](const QString& name) {
        return firstItemWhere(slot, [&name](QQuickItem* item) { return item->objectName() == name; });
    };
    QQuickItem* button = inSlot(u"speakerUndo.button"_s);
    QQuickItem* surface = inSlot(u"toastSurface"_s);
    ASSERT_TRUE(button && surface && surface->parentItem());
    // The slide and fade end.
    QQuickItem* toast = surface->parentItem();
    // The grab and the click both need the toast at rest: during the slide the button's place in
    // the window is still changing.
    ASSERT_TRUE(spinUntil([&] {
        return button->isVisible() && toast->opacity() == 1 && toast->property("slide").toDouble() == 0;
    }));
    settle();
    saveScreenshot(view->grabWindow(), u"detail-speakers-undo-toast-"_s + QString::fromLatin1(look.name));

    // The click takes window coordinates, so the button's centre is mapped from the item to the
    // scene.
    const QPoint at = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, at);
    // The note had no names before the rename, so undoing it must bring back the absent value and
    // not an empty map.
    EXPECT_TRUE(spinUntil([&] { return !note->speakerNames().has_value(); }));
    EXPECT_EQ(speakerPart->speakerUndo(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Looks, DetailSpeakerScreenshots,
                         ::testing::Values(SpeakerLook{"light", false}, SpeakerLook{"dark", true}),
                         [](const ::testing::TestParamInfo<SpeakerLook>& info) {
                             // The look's name replaces the index in the test's name, which then
                             // ends in /light or /dark.
                             return std::string(info.param.name);
                         });
