/*
 * Checks the texts and actions of the two Screen Recording panels at their view models, without
 * any QML. The re-grant panel gets its mode, optional headline and callbacks when it is made and
 * does not change afterwards in these tests. The waiting panel changes with time, which here moves
 * only through the fake clock that its timer runs on.
 */
#include "ui/meeting/ScreenCaptureRegrantPanelViewModel.h"
#include "ui/meeting/ScreenRecordingPermissionPanelViewModel.h"

#include "fakes/core/FakeClock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// What each mode and headline show, and which action the primary button runs.
TEST(ScreenCaptureRegrantPanelViewModel, theModeChoosesTheExplanationAndThePrimaryButton) {
    struct Case {
        const char* name;
        bool needsRestart;
        std::optional<QString> headline;
        QString title;
        QString explanation;
        QString primary;
        QString ran;
    };
    // The mode picks the explanation, the primary button and its action. A headline replaces the
    // title alone: the last two rows differ in nothing else.
    const Case cases[] = {
        {"re-grant", false, std::nullopt, u"Last meeting recorded without system audio"_s,
         ScreenCaptureRegrantPanelViewModel::Texts::localized().explanation,
         u"Check system audio again"_s, u"regrant"_s},
        {"restart", true, std::nullopt, u"Last meeting recorded without system audio"_s,
         u"System audio recording is on. Restart Murmurscribe to start using it."_s,
         u"Restart Murmurscribe"_s, u"restart"_s},
        {"restart with headline", true, u"System Audio"_s, u"System Audio"_s,
         u"System audio recording is on. Restart Murmurscribe to start using it."_s,
         u"Restart Murmurscribe"_s, u"restart"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both buttons write into one list, so a wrong action, a double call or a wrong order all
        // show in the single comparison at the end.
        QStringList ran;
        ScreenRecordingPermissionPanels::RegrantActions actions;
        actions.onRegrant = [&] { ran.append(u"regrant"_s); };
        actions.onRestart = [&] { ran.append(u"restart"_s); };
        actions.onLater = [&] { ran.append(u"later"_s); };
        ScreenCaptureRegrantPanelViewModel panel(c.needsRestart, c.headline, actions);
        EXPECT_EQ(panel.windowTitle(), u"Permission Required"_s);
        EXPECT_EQ(panel.title(), c.title);
        EXPECT_EQ(panel.explanation(), c.explanation);
        EXPECT_EQ(panel.primaryButtonTitle(), c.primary);
        // Later is the same in both modes.
        EXPECT_EQ(panel.laterButtonTitle(), u"Later"_s);
        panel.primaryAction();
        panel.later();
        EXPECT_EQ(ran, (QStringList{c.ran, u"later"_s}));
    }
}

// Every half second adds a dot, and the step after three dots goes back to none. The five steps
// give 1, 2, 3, 0 and 1 dots, so the line is seen wrapping round and starting over.
TEST(ScreenRecordingPermissionPanelViewModel, theWaitingLineCyclesThroughNoneToThreeDots) {
    FakeClock clock;
    int cancels = 0;
    ScreenRecordingPermissionPanelViewModel panel(clock, [&] { ++cancels; });
    QSignalSpy changes(&panel, &ScreenRecordingPermissionPanelViewModel::waitingLineChanged);
    EXPECT_EQ(panel.waitingLine(), u"Waiting for permission"_s);

    const QStringList expected{u"Waiting for permission."_s, u"Waiting for permission.."_s,
                               u"Waiting for permission..."_s, u"Waiting for permission"_s,
                               u"Waiting for permission."_s};
    for (const QString& line : expected) {
        clock.advance(0.5);
        EXPECT_EQ(panel.waitingLine(), line);
        EXPECT_LE(panel.dotCount(), 3);
    }
    // One signal for each of the five steps, and none for the line the panel started with.
    EXPECT_EQ(changes.size(), expected.size());
    panel.cancel();
    EXPECT_EQ(cancels, 1);

    // A new panel starts again with no dot and a timer of its own.
    ScreenRecordingPermissionPanelViewModel next(clock, {});
    EXPECT_EQ(next.dotCount(), 0);
    clock.advance(0.5);
    EXPECT_EQ(next.dotCount(), 1);
    // The first panel stood at one dot after its five steps and shares the clock, so this half
    // second takes it to two. Its cancel() only ran the callback and did not stop the dots.
    EXPECT_EQ(panel.dotCount(), 2);
}

} // namespace
