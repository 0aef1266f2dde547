// The host's undo toast on the fake clock: 5 s, or 10 s with a screen
// reader; a newer record supersedes with its own full time; an
// identification run of the note dismisses it; Undo clears before it acts.

#include "ui/speakerview/SpeakerUndoToastModifier.h"

#include "SpeakerUndoSamples.h"
#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeAnnouncer.h"
#include "support/PrintTo.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {


struct ToastScene {
    FakeClock clock;
    FakeAnnouncer announcer;
    QList<SpeakerEditUndo> undone;
    SpeakerUndoToastModifier toast{clock, &announcer, [this](const SpeakerEditUndo& undo) {
                                       // The toast has left before the restore runs.
                                       EXPECT_FALSE(toast.shown());
                                       undone.append(undo);
                                   }};
};

TEST(SpeakerUndoToastModifier, staysFiveSecondsOrTenWithAScreenReader) {
    for (const bool reader : {false, true}) {
        SCOPED_TRACE(reader ? "screen reader" : "no screen reader");
        ToastScene scene;
        scene.announcer.running = reader;
        const SpeakerEditUndo undo = renamedUndoSample(u"Ann"_s);
        scene.toast.setUndo(undo);
        EXPECT_TRUE(scene.toast.shown());
        EXPECT_EQ(scene.toast.message(), u"Renamed to Ann"_s);
        EXPECT_EQ(scene.toast.recordId(), undo.id.toString(QUuid::WithoutBraces));
        const QList<FakeAnnouncer::Posted> spoken =
            reader ? QList<FakeAnnouncer::Posted>{{u"Renamed to Ann, Undo"_s, AnnouncementPriority::high}}
                   : QList<FakeAnnouncer::Posted>{};
        EXPECT_EQ(scene.announcer.posted, spoken);

        const auto shownFor = reader ? 10000ms : 5000ms;
        scene.clock.advance(shownFor - 1ms);
        EXPECT_TRUE(scene.toast.shown());
        scene.clock.advance(1ms);
        EXPECT_FALSE(scene.toast.shown());
        EXPECT_EQ(scene.toast.undo(), std::nullopt);
        EXPECT_TRUE(scene.undone.isEmpty());
    }
}

// The second edit's toast replaces the first's; the first's time ends
// without touching it, and the second keeps its full five seconds.
TEST(SpeakerUndoToastModifier, newerRecordSupersedesWithItsOwnTime) {
    ToastScene scene;
    scene.announcer.running = true;
    scene.toast.setUndo(renamedUndoSample(u"Ann"_s));
    scene.announcer.running = false;
    scene.clock.advance(3000ms);
    const SpeakerEditUndo second = renamedUndoSample(u"Bo"_s);
    scene.toast.setUndo(second);
    EXPECT_EQ(scene.toast.message(), u"Renamed to Bo"_s);
    scene.clock.advance(4999ms);
    EXPECT_EQ(scene.toast.undo(), second);
    scene.clock.advance(1ms);
    EXPECT_FALSE(scene.toast.shown());
    // The same record set again is no new toast: no second announcement.
    scene.announcer.running = true;
    const SpeakerEditUndo third = renamedUndoSample(u"Cy"_s);
    scene.toast.setUndo(third);
    scene.toast.setUndo(third);
    EXPECT_EQ(scene.announcer.posted.size(), 2);
}

TEST(SpeakerUndoToastModifier, identificationRunDismissesOnlyWhenItStarts) {
    ToastScene scene;
    QSignalSpy changes(&scene.toast, &SpeakerUndoToastModifier::undoChanged);
    scene.toast.setUndo(renamedUndoSample(u"Ann"_s));
    scene.toast.setDismissWhen(true);
    EXPECT_FALSE(scene.toast.shown());
    EXPECT_EQ(changes.size(), 2);
    // A record that arrives while the run goes on still shows; the run's
    // end does not take it away.
    scene.toast.setUndo(renamedUndoSample(u"Bo"_s));
    scene.toast.setDismissWhen(true);
    EXPECT_TRUE(scene.toast.shown());
    scene.toast.setDismissWhen(false);
    EXPECT_TRUE(scene.toast.shown());
}

TEST(SpeakerUndoToastModifier, undoClearsTheToastThenHandsOverItsRecord) {
    ToastScene scene;
    const SpeakerEditUndo undo = renamedUndoSample(u"Ann"_s);
    scene.toast.setUndo(undo);
    scene.toast.triggerUndo();
    EXPECT_EQ(scene.undone, QList<SpeakerEditUndo>{undo});
    // Nothing shown: a second press does nothing.
    scene.toast.triggerUndo();
    EXPECT_EQ(scene.undone.size(), 1);
    EXPECT_EQ(scene.toast.actionTitle(), u"Undo"_s);
}

} // namespace
