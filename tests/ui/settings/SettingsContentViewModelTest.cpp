#include "ui/settings/SettingsContentViewModel.h"

#include "SettingsPageFixture.h"
#include "fakes/ui/FakeRecycleBinActions.h"
#include "support/PrintTo.h"
#include "ui/mainwindow/RecycleBinViewModel.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

struct PageRig : SettingsPageFixture {
    std::unique_ptr<SettingsContentViewModel> make(bool standalone) {
        return std::make_unique<SettingsContentViewModel>(services(), recycleBinViewModel, standalone);
    }
    // The next turns of the event loop: the clearing and the appearance job.
    static void drain() {
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::sendPostedEvents();
    }
    FakeRecycleBinActions recycleBinActions{*state};
    RecycleBinViewModel recycleBinViewModel{*state, recycleBinActions, harness.clock, dialogs};
};

QStringList scrolls(const QSignalSpy& spy) {
    QStringList anchors;
    for (const QList<QVariant>& call : spy)
        anchors.append(call.at(0).toString());
    return anchors;
}

} // namespace

// A request left before the embedded page came on screen waits a tenth of a
// second, so the page is laid out; one made while it is shown is served at
// once. Either way it is gone afterwards, and an anchor the page lacks
// scrolls nowhere but is cleared all the same.
TEST(SettingsContentViewModel, servesScrollRequestsOnlyWhenEmbedded) {
    struct Case {
        const char* name;
        bool standalone;
        std::optional<QString> atAppearance;
        std::optional<QString> whileShown;
        QStringList scrolledBefore100ms;
        QStringList scrolled;
        std::optional<QString> left;
    };
    const Case cases[] = {
        {"embedded, asked before", false, u"storage"_s, {}, {}, {u"storage"_s}, std::nullopt},
        {"embedded, asked while shown", false, {}, u"storage"_s, {u"storage"_s}, {u"storage"_s}, std::nullopt},
        {"embedded, unknown anchor", false, u"nowhere"_s, {}, {}, {}, std::nullopt},
        {"embedded, feedback", false, u"feedback"_s, {}, {}, {u"feedback"_s}, std::nullopt},
        {"embedded, speech models while shown", false, {}, u"speech_models"_s, {u"speech_models"_s},
         {u"speech_models"_s}, std::nullopt},
        {"embedded, unknown while shown", false, {}, u"Storage"_s, {}, {}, std::nullopt},
        {"embedded, acknowledgements while shown", false, {}, u"acknowledgements"_s, {u"acknowledgements"_s},
         {u"acknowledgements"_s}, std::nullopt},
        {"standalone leaves it", true, u"storage"_s, {}, {}, {}, u"storage"_s},
        {"standalone leaves a later one", true, {}, u"storage"_s, {}, {}, u"storage"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageRig rig;
        rig.state->setPendingSettingsScrollTarget(c.atAppearance);
        const auto page = rig.make(c.standalone);
        QSignalSpy spy(page.get(), &SettingsContentViewModel::scrollRequested);
        page->appeared();
        PageRig::drain();
        if (c.whileShown)
            rig.state->setPendingSettingsScrollTarget(c.whileShown);
        PageRig::drain();
        EXPECT_EQ(scrolls(spy), c.scrolledBefore100ms);
        rig.harness.clock.advance(SettingsContentViewModel::kAppearanceScrollDelay);
        PageRig::drain();
        EXPECT_EQ(scrolls(spy), c.scrolled);
        EXPECT_EQ(rig.state->pendingSettingsScrollTarget(), c.left);
    }
}

// The clearing is itself a change of the request; it must not be served as
// a new one, and a request that arrives after it is.
TEST(SettingsContentViewModel, aSecondRequestAfterTheFirstIsServedAgain) {
    PageRig rig;
    const auto page = rig.make(false);
    QSignalSpy spy(page.get(), &SettingsContentViewModel::scrollRequested);
    page->appeared();
    rig.state->setPendingSettingsScrollTarget(u"storage"_s);
    PageRig::drain();
    rig.state->setPendingSettingsScrollTarget(u"storage"_s);
    PageRig::drain();
    EXPECT_EQ(scrolls(spy), (QStringList{u"storage"_s, u"storage"_s}));
    EXPECT_EQ(rig.state->pendingSettingsScrollTarget(), std::nullopt);
}

// A page gone before its delayed scroll leaves the request for the next
// appearance of the embedded page.
TEST(SettingsContentViewModel, aPageGoneBeforeItsDelayedScrollLeavesTheRequest) {
    PageRig rig;
    rig.state->setPendingSettingsScrollTarget(u"storage"_s);
    auto page = rig.make(false);
    page->appeared();
    page.reset();
    rig.harness.clock.advance(SettingsContentViewModel::kAppearanceScrollDelay);
    PageRig::drain();
    EXPECT_EQ(rig.state->pendingSettingsScrollTarget(), std::optional<QString>(u"storage"_s));
}

// The appearance job runs on the next turn, every time the page appears,
// and hands the page the keyboard; the Recycle Bin flag survives in between.
TEST(SettingsContentViewModel, eachAppearanceAsksForTheKeyboardOnTheNextTurn) {
    PageRig rig;
    const auto page = rig.make(true);
    QSignalSpy focus(page.get(), &SettingsContentViewModel::focusRequested);
    QSignalSpy bin(page.get(), &SettingsContentViewModel::showRecycleBinChanged);
    page->appeared();
    EXPECT_EQ(focus.count(), 0);
    PageRig::drain();
    EXPECT_EQ(focus.count(), 1);

    page->setShowRecycleBin(true);
    page->setShowRecycleBin(true);
    page->setShowRecycleBin(false);
    EXPECT_EQ(bin.count(), 2);
    page->appeared();
    PageRig::drain();
    EXPECT_EQ(focus.count(), 2);
}
