// When the toolbar label may show the phrase of a preparation or an
// identification, on a fake clock.
#include "ui/detail/SpeakerProgressReveal.h"

#include "fakes/core/FakeClock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The order of the members matters: reveal is built from the clock and the spy from reveal, and
// they are destroyed in reverse. As the spy listens before any test calls appear(), no change is
// missed.
struct RevealRig {
    FakeClock clock;
    SpeakerProgressReveal reveal{clock};
    QSignalSpy changes{&reveal, &SpeakerProgressReveal::revealedChanged};
};

} // namespace

TEST(SpeakerProgressReveal, aRunThatStartsIdentifyingShowsItsPhraseHalfASecondLater) {
    RevealRig rig;
    rig.reveal.appear(SpeakerProgressText::detecting());
    EXPECT_FALSE(rig.reveal.isRevealed());
    EXPECT_TRUE(rig.reveal.isWaiting());
    // The two steps sit on either side of the limit: at 0.499 s the phrase is still hidden, and
    // the last 0.001 s brings it to 0.5 s.
    rig.clock.advance(0.499);
    EXPECT_FALSE(rig.reveal.isRevealed());
    rig.clock.advance(0.001);
    EXPECT_TRUE(rig.reveal.isRevealed());
    EXPECT_FALSE(rig.reveal.isWaiting());
    EXPECT_EQ(rig.changes.count(), 1);
}

TEST(SpeakerProgressReveal, aPhraseGoneWithinHalfASecondIsNeverShown) {
    RevealRig rig;
    rig.reveal.appear(SpeakerProgressText::preparing());
    rig.clock.advance(0.3);
    rig.reveal.setText(std::nullopt);
    EXPECT_FALSE(rig.reveal.isWaiting());
    // Goes far past the half second, so a wait that had survived the loss of its text would end
    // here and raise the signal.
    rig.clock.advance(5.0);
    EXPECT_FALSE(rig.reveal.isRevealed());
    EXPECT_EQ(rig.changes.count(), 0);
    EXPECT_EQ(rig.clock.pendingTimerCount(), 0);
}

// The changes come at 0.3 s and 0.4 s, and the reveal is due at 0.5 s. If a change restarted the
// wait, only 0.1 s of it would have passed by then and the phrase would still be hidden.
TEST(SpeakerProgressReveal, movingBetweenPreparingAndIdentifyingKeepsTheWait) {
    RevealRig rig;
    rig.reveal.appear(SpeakerProgressText::preparing());
    rig.clock.advance(0.3);
    rig.reveal.setText(SpeakerProgressText::detecting());
    rig.clock.advance(0.1);
    rig.reveal.setText(SpeakerProgressText::preparing());
    EXPECT_FALSE(rig.reveal.isRevealed());
    rig.clock.advance(0.1);
    EXPECT_TRUE(rig.reveal.isRevealed()) << "half a second after the phrase first came";
}

TEST(SpeakerProgressReveal, afterADownloadLaterPhasesShowAtOnce) {
    RevealRig rig;
    rig.reveal.appear(SpeakerProgressText::downloading(1, 480));
    EXPECT_TRUE(rig.reveal.isRevealed());
    EXPECT_FALSE(rig.reveal.isWaiting());
    // Preparing and detecting wait when they come first, as the tests above show, but not once the
    // run is revealed.
    for (const SpeakerProgressText& next :
         {SpeakerProgressText::downloading(480, 480), SpeakerProgressText::extracting(),
          SpeakerProgressText::preparing(), SpeakerProgressText::detecting()}) {
        rig.reveal.setText(next);
        EXPECT_TRUE(rig.reveal.isRevealed());
    }
    // The one change is the reveal in appear(). Texts that follow while revealed must not raise
    // the signal again.
    EXPECT_EQ(rig.changes.count(), 1);
}

// A phase that shows its phrase at once reveals also in the middle of a
// wait, which then has nothing more to do.
TEST(SpeakerProgressReveal, aDownloadDuringTheWaitRevealsAtOnce) {
    RevealRig rig;
    rig.reveal.appear(SpeakerProgressText::detecting());
    rig.clock.advance(0.2);
    rig.reveal.setText(SpeakerProgressText::downloadingUnknownSize());
    EXPECT_TRUE(rig.reveal.isRevealed());
    // The dropped wait would have ended at 0.5 s. Moving on to 1.2 s shows that it neither hides
    // the phrase nor signals a second time.
    rig.clock.advance(1.0);
    EXPECT_TRUE(rig.reveal.isRevealed());
    EXPECT_EQ(rig.changes.count(), 1);
}

// The end of a run hides the phrase; the next run waits afresh.
TEST(SpeakerProgressReveal, aPhraseThatComesBackWaitsAgain) {
    RevealRig rig;
    rig.reveal.appear(SpeakerProgressText::downloading(2, 10));
    // An empty text ends the run and takes the reveal with it, so the preparing phase below can't
    // profit from the download before it.
    rig.reveal.setText(std::nullopt);
    EXPECT_FALSE(rig.reveal.isRevealed());
    rig.reveal.setText(SpeakerProgressText::preparing());
    EXPECT_FALSE(rig.reveal.isRevealed());
    rig.clock.advance(0.5);
    EXPECT_TRUE(rig.reveal.isRevealed());
}

// The view is left at 0.4 s, and a further second brings no reveal. After the return a full 0.5 s
// is needed: the 0.4 s already waited don't count.
TEST(SpeakerProgressReveal, leavingTheViewDropsTheWaitAndComingBackStartsIt) {
    RevealRig rig;
    rig.reveal.appear(SpeakerProgressText::detecting());
    rig.clock.advance(0.4);
    rig.reveal.disappear();
    rig.clock.advance(1.0);
    EXPECT_FALSE(rig.reveal.isRevealed());

    // Changes while out of view are only kept.
    rig.reveal.setText(SpeakerProgressText::extracting());
    // The label's rule shows this phase without any reveal, yet out of view even it must not set
    // the flag.
    EXPECT_FALSE(rig.reveal.isRevealed());
    rig.reveal.setText(SpeakerProgressText::detecting());
    // Passes back the text that reveal itself holds, so the wait below also depends on setText()
    // having kept it while out of view.
    rig.reveal.appear(rig.reveal.text());
    EXPECT_FALSE(rig.reveal.isRevealed());
    rig.clock.advance(0.5);
    EXPECT_TRUE(rig.reveal.isRevealed());
}

TEST(SpeakerProgressReveal, aLabelWithoutPhraseStartsNoWait) {
    RevealRig rig;
    rig.reveal.appear(std::nullopt);
    EXPECT_FALSE(rig.reveal.isRevealed());
    // No timer at all may be pending: a wait started for an empty text could reveal a later phrase
    // too early.
    EXPECT_EQ(rig.clock.pendingTimerCount(), 0);
}
