/*
 * Checks which screen reader announcements ModelDownloadAnnouncer posts as a model's installation
 * state changes. Each test feeds states in order and compares everything the fake announcer
 * collected, so an extra announcement fails as surely as a missing one. The announcer remembers
 * the last tenth reached for each model: the first report only sets it, later ones speak when it
 * rises, and installation or failure ends the record.
 */
#include "ui/design/VoiceOverAnnouncements.h"

#include "fakes/platform/FakeAnnouncer.h"
#include "models/ModelCatalogue.h"
#include "support/PrintTo.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

using Posted = FakeAnnouncer::Posted;

class ModelDownloadAnnouncerTest : public testing::Test {
protected:
    // Fractions are reported in order to the same announcer, so repeated calls in a test continue
    // the same download.
    void report(std::initializer_list<double> fractions, const QString& model = u"Virevid Small"_s) {
        for (double fraction : fractions)
            downloads.announceModelDownloadEvent(ModelInstallationState::downloading(fraction), model);
    }
    static Posted progress(const QString& percent, const QString& model = u"Virevid Small"_s) {
        return {model + u" download "_s + percent + u" complete"_s, AnnouncementPriority::medium};
    }

    // Must be declared before downloads, which is constructed with a reference to it.
    FakeAnnouncer announcer;
    ModelDownloadAnnouncer downloads{announcer};
};

// Outcomes carry high priority, progress only medium.
const Posted kInstalled{u"Model installed"_s, AnnouncementPriority::high};
const Posted kFailed{u"Model download failed"_s, AnnouncementPriority::high};

} // namespace

TEST_F(ModelDownloadAnnouncerTest, announcesTheDecilesReachedAndTheInstallation) {
    // 0.0 sets the tenth to 0 and 0.05 stays in it; 0.1 speaks 10%, and 0.35 jumps straight to 30%
    // without making up for 20%. 1.0 is silent, leaving the end to the installed announcement.
    report({0.0, 0.05, 0.1, 0.15, 0.35, 1.0});
    downloads.announceModelDownloadEvent(ModelInstallationState::installed(), u"Virevid Small"_s);
    EXPECT_EQ(announcer.posted, (QList<Posted>{progress(u"10%"_s), progress(u"30%"_s), kInstalled}));
}

TEST_F(ModelDownloadAnnouncerTest, firstReportOnlyRecordsItsDecile) {
    report({0.5, 0.55, 0.6});
    EXPECT_EQ(announcer.posted, (QList<Posted>{progress(u"60%"_s)}));
}

TEST_F(ModelDownloadAnnouncerTest, twoCardsOfOneModelAnnounceEachDecileOnce) {
    // Each value arrives twice, as from two cards; the second finds its tenth already recorded and
    // stays silent.
    report({0.05, 0.05, 0.12, 0.12, 0.21, 0.21});
    // Another model has its own record, so its first report is silent although the other model is
    // already at 20%.
    report({0.12}, u"SenseVoice Small"_s);
    report({0.25}, u"SenseVoice Small"_s);
    EXPECT_EQ(announcer.posted, (QList<Posted>{progress(u"10%"_s), progress(u"20%"_s),
                                              progress(u"20%"_s, u"SenseVoice Small"_s)}));
}

TEST_F(ModelDownloadAnnouncerTest, aRestartedDownloadAnnouncesItsDecilesAgain) {
    // Falling from 0.45 to 0.15 marks a restart: tenth 1 is recorded silently, and 0.25 then
    // speaks 20%.
    report({0.05, 0.45, 0.15, 0.25});
    EXPECT_EQ(announcer.posted, (QList<Posted>{progress(u"40%"_s), progress(u"20%"_s)}));
}

TEST_F(ModelDownloadAnnouncerTest, anInstalledModelNotSeenDownloadingIsNoNews) {
    downloads.announceModelDownloadEvent(ModelInstallationState::installed(), u"Virevid Small"_s);
    report({0.05});
    // notInstalled drops the record left by 0.05, so the installation that follows is no news.
    downloads.announceModelDownloadEvent(ModelInstallationState::notInstalled(), u"Virevid Small"_s);
    downloads.announceModelDownloadEvent(ModelInstallationState::installed(), u"Virevid Small"_s);
    EXPECT_TRUE(announcer.posted.isEmpty());
}

TEST_F(ModelDownloadAnnouncerTest, extractingAndVerifyingKeepTheDownloadForItsInstallation) {
    report({0.05});
    downloads.announceModelDownloadEvent(ModelInstallationState::extracting(), u"Virevid Small"_s);
    downloads.announceModelDownloadEvent(ModelInstallationState::verifying(), u"Virevid Small"_s);
    downloads.announceModelDownloadEvent(ModelInstallationState::installed(), u"Virevid Small"_s);
    // The first installed used up the record, so repeating the state announces nothing.
    downloads.announceModelDownloadEvent(ModelInstallationState::installed(), u"Virevid Small"_s);
    EXPECT_EQ(announcer.posted, (QList<Posted>{kInstalled}));
}

TEST_F(ModelDownloadAnnouncerTest, aFailureIsAnnouncedAndForgetsTheDownload) {
    report({0.05, 0.15});
    downloads.announceModelDownloadEvent(ModelInstallationState::failed(u"network"_s), u"Virevid Small"_s);
    // A download after the failure starts over: its first report is silent.
    report({0.55, 0.65});
    EXPECT_EQ(announcer.posted, (QList<Posted>{progress(u"10%"_s), kFailed, progress(u"60%"_s)}));
}

TEST_F(ModelDownloadAnnouncerTest, aReportThatIsNotANumberRecordsAndAnnouncesNothing) {
    // NaN is not taken as the first report, so 0.15 is, silently. Infinity likewise leaves tenth 2
    // in place, and 0.35 speaks 30%.
    report({std::numeric_limits<double>::quiet_NaN(), 0.15, 0.25});
    report({std::numeric_limits<double>::infinity(), 0.35});
    EXPECT_EQ(announcer.posted, (QList<Posted>{progress(u"20%"_s), progress(u"30%"_s)}));
}

TEST_F(ModelDownloadAnnouncerTest, decilesAdvanceWhileNoScreenReaderRuns) {
    announcer.running = false;
    report({0.05, 0.15, 0.25});
    downloads.announceModelDownloadEvent(ModelInstallationState::failed(u"disk"_s), u"SenseVoice Small"_s);
    EXPECT_TRUE(announcer.posted.isEmpty());
    announcer.running = true;
    // 0.25 was recorded while nothing could be spoken, so 0.28 is silent and 0.31 speaks 30%.
    // Missed announcements are not caught up.
    report({0.28, 0.31});
    EXPECT_EQ(announcer.posted, (QList<Posted>{progress(u"30%"_s)}));
}

TEST_F(ModelDownloadAnnouncerTest, percentageFollowsTheCurrentLocale) {
    // A default-constructed QLocale captures the current default, to be restored later.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    report({0.05, 0.15});
    const QLocale arabic(QLocale::Arabic, QLocale::Egypt);
    const QString expected = arabic.toString(10) + arabic.percent();
    // The default locale is shared by the whole process, so it is restored before the assertions:
    // a failing ASSERT returns at once and would leave Arabic set for later tests.
    QLocale::setDefault(previous);
    // If the Arabic form equalled "10%", the test would pass without any localisation.
    ASSERT_NE(expected, u"10%"_s);
    EXPECT_EQ(announcer.posted, (QList<Posted>{progress(expected)}));
}
