/*
 * Drives installations of speech assets through the capability service, with fakes for inventory,
 * settings and clock, and checks what remains after success, failure, cancellation or the
 * service's end. An installation probes the locale, reserves it, requests and runs the download
 * while a poller reports progress, and probes once more. A failure releases the reservation it
 * made and restores those it evicted. Tests hold the fake inventory at a chosen call, wait with
 * settle until it is reached, examine the shared reservation state and then let it go on.
 */
#include "recognition/applespeech/AppleSpeechCapabilityService.h"

#include "AppleSpeechServiceFixture.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

using Reason = AppleSpeechCapabilityReason;
using ErrorKind = AppleSpeechCapabilityError::Kind;
using Install = FakeSpeechAssetInventory::Install;

namespace {

// German offered and downloadable, with its reservation order reconciled.
struct InstallFixture : AppleSpeechServiceFixture {
    // The fractions in the order they were reported, so tests can check both their values and how
    // many there were.
    QList<double> progress;

    // Three locales are supported and none is installed; a test that needs something else calls
    // offer again.
    InstallFixture() { offer({u"de_DE"_s, u"fr_FR"_s, u"it_IT"_s}); }

    // The callback writes into this fixture, so the fixture must live as long as anything that may
    // still report.
    AppleSpeechCapabilityService::ProgressOwner owner() {
        return [this](double fraction) { progress.append(fraction); };
    }
    QCoro::Task<AppleSpeechCapabilitySnapshot> installGerman() {
        return service().installAssets(TranscriptionLanguage::german, owner());
    }
    // Empty when no eviction line was written, so a missing line shows up as a failed comparison
    // and not as a read from an empty list.
    QString lastEvent() const { return log.evictions().isEmpty() ? QString() : log.evictions().last(); }
};

} // namespace

TEST(AppleSpeechCapabilityServiceInstallation, anInstalledLocaleAnswersItsProbeWithoutAReservation) {
    InstallFixture f;
    // The second list names the installed locales, so German needs no download here.
    f.offer({u"de_DE"_s}, {u"de_DE"_s});
    EXPECT_TRUE(runTask(f.installGerman()).isReady());
    // The owner still hears of completion, once, although nothing was downloaded.
    EXPECT_EQ(f.progress, QList<double>{1.0});
    EXPECT_FALSE(f.inventory.calls.contains(u"reserve(de_DE)"_s));
    EXPECT_FALSE(f.inventory.calls.contains(u"installationRequest(de_DE)"_s));
}

TEST(AppleSpeechCapabilityServiceInstallation, refusesWhatCannotBeInstalled) {
    struct Case {
        const char* name;
        std::function<void(InstallFixture&)> arrange;
        AppleSpeechCapabilityError expected;
    };
    // The first two cases fail before there is a locale to ask the inventory about; in the other
    // two the locale exists but its status rules out an installation. The errors carry the
    // language code "de" and not the resolved identifier "de_DE".
    const Case cases[] = {
        {"no transcriber", [](InstallFixture& f) { f.locales.available = false; },
         AppleSpeechCapabilityError(ErrorKind::unsupportedHardware)},
        {"no supported locale", [](InstallFixture& f) { f.offer({u"en_US"_s}); },
         AppleSpeechCapabilityError(ErrorKind::unsupportedLocale, u"de"_s)},
        {"inventory: unsupported",
         [](InstallFixture& f) { f.inventory.statuses[u"de_DE"_s] = SpeechAssetStatus::unsupported; },
         AppleSpeechCapabilityError(ErrorKind::assetUnavailable, u"de"_s)},
        {"inventory: another status",
         [](InstallFixture& f) { f.inventory.statuses[u"de_DE"_s] = SpeechAssetStatus::unknown; },
         AppleSpeechCapabilityError(ErrorKind::assetUnavailable, u"de"_s)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallFixture f;
        c.arrange(f);
        EXPECT_EQ(capabilityErrorOf(f.installGerman()), c.expected);
        // The refusal comes before the reservation, so nothing has to be given back and no locale
        // stays protected.
        EXPECT_FALSE(f.inventory.calls.contains(u"reserve(de_DE)"_s));
        EXPECT_TRUE(f.service().protectedReservationLocales().isEmpty());
    }
}

TEST(AppleSpeechCapabilityServiceInstallation, nothingToDownloadProbesAgainAndKeepsTheReservation) {
    InstallFixture f;
    f.inventory.install = Install::noRequest;
    // The inventory had no request to offer, which is not an error: the caller gets the snapshot
    // of the second probe, and that still finds the assets missing.
    EXPECT_EQ(runTask(f.installGerman()).reason, Reason::assetRequired);
    EXPECT_EQ(f.progress, QList<double>{1.0});
    // Reservation and protection are two things. The system goes on holding the locale, while the
    // protection lasts only as long as an installation runs.
    EXPECT_EQ(f.inventory.reserved, QStringList{u"de_DE"_s});
    EXPECT_TRUE(f.service().protectedReservationLocales().isEmpty());
}

TEST(AppleSpeechCapabilityServiceInstallation, aDownloadReportsClampedProgressAndKeepsItsReservation) {
    InstallFixture f;
    f.inventory.holdDownloads = true;
    auto installing = startTask(f.installGerman());
    // Waits for the progress object and for the first reported fraction, so the rounds below start
    // from a known list.
    ASSERT_TRUE(f.settle([&] { return f.inventory.lastProgress && !f.progress.isEmpty(); }));
    const std::shared_ptr<SpeechAssetProgress> progress = f.inventory.lastProgress;
    EXPECT_EQ(f.service().activeInstallationProgress(), progress);
    // While the download runs its locale is protected.
    EXPECT_EQ(f.service().protectedReservationLocales(), QSet<QString>{u"de_DE"_s});

    // Reported as 0.25, 1.0 and 0.0: values outside 0 to 1 are clamped. Together with the 0.0 from
    // the start this makes the four entries expected below.
    for (const double fraction : {0.25, 1.7, -0.5}) {
        progress->setFractionCompleted(fraction);
        const qsizetype before = f.progress.size();
        // The fake clock moves only when told to, and this step is long enough for the next poll.
        // The count is taken before it, so settle waits for a report that this round caused.
        f.clock.advance(0.15);
        ASSERT_TRUE(f.settle([&] { return f.progress.size() > before; }));
    }
    EXPECT_EQ(f.progress, (QList<double>{0.0, 0.25, 1.0, 0.0}));

    f.inventory.finishDownloads();
    ASSERT_TRUE(f.settle([&] { return installing->done; }));
    ASSERT_TRUE(installing->value) << "the installation failed";
    EXPECT_TRUE(installing->value->isReady());
    // The last poll had reported 0.0, so this 1.0 comes from the end of the installation.
    EXPECT_EQ(f.progress.last(), 1.0);
    EXPECT_EQ(f.service().activeInstallationProgress(), nullptr);
    // Success keeps the reservation, while the active progress and the protection are both
    // cleared.
    EXPECT_EQ(f.inventory.reserved, QStringList{u"de_DE"_s});
    EXPECT_TRUE(f.service().protectedReservationLocales().isEmpty());

    // The polling has ended: time passing brings no more fractions.
    const qsizetype reported = f.progress.size();
    f.clock.advance(1.0);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.progress.size(), reported);
}

TEST(AppleSpeechCapabilityServiceInstallation, aDownloadOutlivingTheServiceReportsNoMoreProgress) {
    InstallFixture f;
    f.inventory.holdDownloads = true;
    auto installing = startTask(f.installGerman());
    ASSERT_TRUE(f.settle([&] { return f.inventory.lastProgress && !f.progress.isEmpty(); }));
    // Leaves a fraction that has not been reported yet, so a poller still alive would have
    // something to pass on.
    f.inventory.lastProgress->setFractionCompleted(0.5);

    f.destroyService();
    // Counted after the service is gone, so only reports made from then on can change it.
    const qsizetype reported = f.progress.size();
    // Five steps of 0.15 seconds, each long enough for a poll, with events processed in between so
    // that a waiting continuation would get its turn.
    for (int step = 0; step < 5; ++step) {
        f.clock.advance(0.15);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(f.progress.size(), reported);
    EXPECT_EQ(f.clock.pendingTimerCount(), 0) << "the poller has ended";
    // The download is never let go on: it would resume into the gone service.
    EXPECT_FALSE(installing->done);
}

TEST(AppleSpeechCapabilityServiceInstallation, aFailedRequestOrDownloadGivesItsReservationBack) {
    struct Case {
        const char* name;
        Install install;
        bool cancelProgress;
        AppleSpeechCapabilityError expected;
    };
    const SpeechAssetError requestError = SpeechAssetError::modelPackageNotInstalled(u"de_DE"_s, u"model-de"_s);
    // The message of a failure is the user text of whatever went wrong, the request or the
    // download. Cancellation can show itself in two ways: the download ends as cancelled, or the
    // progress object was cancelled and the download then fails. In the last row the cancelled
    // progress outweighs the failure.
    const Case cases[] = {
        {"the request fails", Install::requestFails, false,
         AppleSpeechCapabilityError(ErrorKind::installationFailed, requestError.userText())},
        {"the download fails", Install::fail, false,
         AppleSpeechCapabilityError(ErrorKind::installationFailed, u"The download failed."_s)},
        {"the download is cancelled", Install::cancel, false,
         AppleSpeechCapabilityError(ErrorKind::installationCancelled)},
        {"the progress is cancelled", Install::fail, true,
         AppleSpeechCapabilityError(ErrorKind::installationCancelled)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallFixture f;
        f.inventory.install = c.install;
        f.inventory.requestError = requestError;
        // Only the case that cancels by hand has to be held; the others run straight to their end.
        f.inventory.holdDownloads = c.cancelProgress;
        auto installing = startTask(f.installGerman());
        if (c.cancelProgress) {
            // The progress object appears only once the download is under way. It has to be
            // cancelled before the download is let go, or the failure would arrive as an ordinary
            // one.
            ASSERT_TRUE(f.settle([&] { return f.service().activeInstallationProgress() != nullptr; }));
            f.service().activeInstallationProgress()->cancel();
            f.inventory.finishDownloads();
        }
        ASSERT_TRUE(f.settle([&] { return installing->done; }));
        EXPECT_EQ(capabilityErrorOf(*installing), c.expected);
        // Everything the installation took is undone: the system's reservation, the entry in the
        // stored order, the protection and the active progress.
        EXPECT_TRUE(f.inventory.reserved.isEmpty());
        EXPECT_TRUE(f.service().reservationLRU().order.isEmpty());
        EXPECT_TRUE(f.service().protectedReservationLocales().isEmpty());
        EXPECT_EQ(f.service().activeInstallationProgress(), nullptr);
        // Only the end of the line is compared. No other installation held the locale, so it was
        // released, and nothing had been evicted that could be restored.
        EXPECT_TRUE(f.lastEvent().endsWith(u" target=de_DE reason=download_failed other_holders=0 "
                                           u"released_target=true evicted=[] restored=[]"_s))
            << f.lastEvent().toStdString();
        // The gate was given back.
        EXPECT_TRUE(runTask(f.service().acquireReservationGate(0.0)));
    }
}

TEST(AppleSpeechCapabilityServiceInstallation, aFailingFinalProbeStillEndsTheInstallationsCount) {
    struct Case {
        const char* name;
        Install install;
        // The call the installation is held in while the inventory starts failing.
        QString heldIn;
    };
    // Both ways to the final probe are covered: one without a request, held while reserving, and
    // one through a download, held while that runs.
    const Case cases[] = {
        {"nothing to download", Install::noRequest, u"reserve(de_DE)"_s},
        {"after the download", Install::succeed, u"downloadAndInstall(de_DE)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallFixture f;
        f.inventory.install = c.install;
        f.inventory.holdReserves = c.heldIn.startsWith(u"reserve"_s);
        // Harmless in the first case, which never gets as far as a download.
        f.inventory.holdDownloads = true;
        auto installing = startTask(f.installGerman());
        ASSERT_TRUE(f.settle([&] { return f.inventory.calls.contains(c.heldIn); }));
        // Set only once the installation is held. Failing from the start would stop the first
        // probe, and the installation would end before it had reserved anything.
        f.inventory.statusError = SpeechAssetError(u"OtherDomain"_s, 7, u"other"_s, u"Status failed."_s, u"other"_s);
        f.inventory.finishReserves();
        f.inventory.finishDownloads();
        ASSERT_TRUE(f.settle([&] { return installing->done; }));
        EXPECT_TRUE(installing->error);
        // An error from the last probe must end the protection just as a success does, or the
        // locale would stay protected with no installation running.
        EXPECT_TRUE(f.service().protectedReservationLocales().isEmpty());
        EXPECT_EQ(f.service().activeInstallationProgress(), nullptr);
    }
}

TEST(AppleSpeechCapabilityServiceInstallation, aFailedReservationEndsTheInstallationUnchanged) {
    InstallFixture f;
    f.inventory.reserveErrors.insert(
        u"de_DE"_s, SpeechAssetError(u"OtherDomain"_s, 5, u"other"_s, u"Other failure."_s, u"other"_s));
    // The message is made of the failing step, the domain and the code, and leaves out the user
    // text "Other failure.".
    EXPECT_EQ(capabilityErrorOf(f.installGerman()),
              AppleSpeechCapabilityError(ErrorKind::installationFailed, u"reserve OtherDomain/5"_s));
    // Without a reservation the installation does not go on to ask for a download.
    EXPECT_FALSE(f.inventory.calls.contains(u"installationRequest(de_DE)"_s));
    EXPECT_TRUE(f.service().protectedReservationLocales().isEmpty());
}

TEST(AppleSpeechCapabilityServiceInstallation, aFailedDownloadRestoresWhatItEvictedAtTheOldestEnd) {
    InstallFixture f;
    // The system holds one more than it allows: two must go for Italian.
    f.inventory.reserved = {u"fr_FR"_s, u"de_DE"_s, u"en_US"_s};
    f.inventory.capacity = 2;
    // The stored order runs from the oldest to the newest use, so French is the first to go and
    // English the last.
    f.settings.seed(u"appleSpeechReservationLRUIdentifiers"_s, f.inventory.reserved);
    f.inventory.install = Install::fail;
    f.inventory.holdDownloads = true;
    auto installing = startTask(f.service().installAssets(TranscriptionLanguage::italian, f.owner()));
    ASSERT_TRUE(f.settle([&] { return f.inventory.calls.contains(u"downloadAndInstall(it_IT)"_s); }));
    // Three held plus one wanted is two more than the capacity of 2, so the two oldest, French and
    // German, were released and Italian was added at the newest end.
    EXPECT_EQ(f.inventory.reserved, (QStringList{u"en_US"_s, u"it_IT"_s}));
    EXPECT_EQ(f.service().reservationLRU().order, (QStringList{u"en_US"_s, u"it_IT"_s}));

    // Room enough to take both back.
    f.inventory.capacity = 10;
    // Forgets the reservation of Italian, so the filter below sees only what the restoring
    // reserves.
    f.inventory.calls.clear();
    f.inventory.finishDownloads();
    ASSERT_TRUE(f.settle([&] { return installing->done; }));
    EXPECT_EQ(capabilityErrorOf(*installing)->kind(), ErrorKind::installationFailed);
    // Restored in the reverse order of eviction, each at the oldest end: English alone becomes
    // German, English and then French, German, English. Going forwards would leave the two
    // swapped.
    EXPECT_EQ(f.inventory.calls.filter(u"reserve("_s), (QStringList{u"reserve(de_DE)"_s, u"reserve(fr_FR)"_s}));
    EXPECT_EQ(f.service().reservationLRU().order, (QStringList{u"fr_FR"_s, u"de_DE"_s, u"en_US"_s}));
    // The restored order is also saved to the settings and not just held in memory.
    EXPECT_EQ(f.settings.values().value(u"appleSpeechReservationLRUIdentifiers"_s).toStringList(),
              (QStringList{u"fr_FR"_s, u"de_DE"_s, u"en_US"_s}));
    // Both lists keep the order of the steps: evicted from the oldest on, restored from the last
    // evicted back.
    EXPECT_TRUE(f.lastEvent().endsWith(u" target=it_IT reason=download_failed other_holders=0 released_target=true "
                                       u"evicted=[\"fr_FR\", \"de_DE\"] restored=[\"de_DE\", \"fr_FR\"]"_s))
        << f.lastEvent().toStdString();
}

TEST(AppleSpeechCapabilityServiceInstallation, aFailureLeavesTheLocaleToAnotherInstallationOfIt) {
    InstallFixture f;
    f.inventory.holdDownloads = true;
    f.inventory.install = Install::fail;
    auto first = startTask(f.installGerman());
    ASSERT_TRUE(f.settle([&] { return f.inventory.calls.contains(u"downloadAndInstall(de_DE)"_s); }));
    // The second finds the locale reserved already: the system answers false.
    auto second = startTask(f.installGerman());
    // Both installations must be in their download before either may fail, so that each counts as
    // a holder of the locale.
    ASSERT_TRUE(f.settle([&] { return f.inventory.calls.count(u"downloadAndInstall(de_DE)"_s) == 2; }));

    f.inventory.finishDownloads();
    ASSERT_TRUE(f.settle([&] { return first->done && second->done; }));
    EXPECT_EQ(capabilityErrorOf(*first)->kind(), ErrorKind::installationFailed);
    EXPECT_EQ(capabilityErrorOf(*second)->kind(), ErrorKind::installationFailed);
    const QStringList events = f.log.evictions();
    // The line comes from the first, which made the reservation. At that moment the second still
    // held the locale, hence one other holder and no release.
    ASSERT_EQ(events.size(), 1) << "the second made no reservation, so it writes nothing";
    EXPECT_TRUE(events.first().endsWith(u"target=de_DE reason=download_failed other_holders=1 released_target=false "
                                        u"evicted=[] restored=[]"_s))
        << events.first().toStdString();
    // The second did not make the reservation and does not release it either, so the locale is
    // still reserved when both have ended.
    EXPECT_FALSE(f.inventory.calls.contains(u"release(de_DE)"_s));
    EXPECT_EQ(f.inventory.reserved, QStringList{u"de_DE"_s});
}

TEST(AppleSpeechCapabilityServiceInstallation, releaseReservationsReleasesAllButTheKeptLocale) {
    struct Case {
        const char* name;
        std::optional<TranscriptionLanguage> keep;
        int released;
        QStringList left;
    };
    // The fixture offers no Japanese locale, so the last case has nothing to keep and releases all
    // three, as with no language at all.
    const Case cases[] = {
        {"no language", std::nullopt, 3, {}},
        {"a reserved language", TranscriptionLanguage::french, 2, {u"fr_FR"_s}},
        {"a language without a locale", TranscriptionLanguage::japanese, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallFixture f;
        f.inventory.reserved = {u"de_DE"_s, u"fr_FR"_s, u"it_IT"_s};
        // The system's list and the stored order start out the same, so both can be compared with
        // the same remainder afterwards.
        f.settings.seed(u"appleSpeechReservationLRUIdentifiers"_s, f.inventory.reserved);
        EXPECT_EQ(runTask(f.service().releaseReservations(c.keep)), c.released);
        EXPECT_EQ(f.inventory.reserved, c.left);
        EXPECT_EQ(f.service().reservationLRU().order, c.left);
        // Releasing also leaves the order marked as reconciled with what the system holds.
        EXPECT_TRUE(f.service().reservationLRUReconciled());
        EXPECT_TRUE(runTask(f.service().acquireReservationGate(0.0)));
    }

    // Without the system's speech analyzer the call returns 0 and does not touch the inventory, so
    // even an existing reservation stays.
    InstallFixture older;
    older.os.systemSpeechAnalyzer = false;
    older.inventory.reserved = {u"de_DE"_s};
    EXPECT_EQ(runTask(older.service().releaseReservations(std::nullopt)), 0);
    EXPECT_TRUE(older.inventory.calls.isEmpty());
    EXPECT_EQ(older.inventory.reserved, QStringList{u"de_DE"_s});
}
