// The status bypass of the system speech backend over the real capability
// service and engine on fake locales, inventory and analysers: its evidence,
// its line and event, its time-out, and the explicit reservation after it.
#include "state/VirevidState.h"
#include "state/systemspeech/SystemSpeechState.h"

#include "StateHarness.h"
#include "StateSystemSpeech.h"
#include "recognition/applespeech/AppleSpeechCapabilityError.h"
#include "recognition/applespeech/AppleSpeechServiceFixture.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A view because it can be constexpr, hence the toString() wherever a line is put together. The
// trailing space belongs to the prefix, so expected tails start directly with "locale=".
constexpr QStringView kBypassLinePrefix = u"[Apple Speech] status bypass: ";

// The requested locale and the reason are the same for every snapshot; tests vary the asset state
// and the resolved locale. Passing nullopt for the latter gives a snapshot that names no usable
// locale.
AppleSpeechCapabilitySnapshot bypassSnapshot(AppleSpeechAssetState asset,
                                             std::optional<QString> resolved = u"en-US"_s) {
    AppleSpeechCapabilitySnapshot snapshot;
    snapshot.reason = AppleSpeechCapabilityReason::assetRequired;
    snapshot.requestedLocaleIdentifier = u"en-US"_s;
    snapshot.resolvedLocaleIdentifier = std::move(resolved);
    snapshot.assetState = asset;
    return snapshot;
}

// Its asset state is printed as "status=supported" in the bypass lines, not under the name of the
// enumerator.
const AppleSpeechCapabilitySnapshot kBypassDownloadable = bypassSnapshot(AppleSpeechAssetState::availableToDownload);

// The example setting: en-US supported and installed per the system, not
// reserved, two of four reservations held by other locales.
void offerExample(FakeSystemSpeech& speech) {
    // The first list holds the supported locales and the second the installed ones. Tests that
    // need "installed_locales=false" clear the second afterwards.
    speech.offer({u"en-US"_s, u"fr-FR"_s, u"de-DE"_s}, {u"en-US"_s});
    speech.inventory.statuses.insert(u"en-US"_s, SpeechAssetStatus::supported);
    // Two entries of a capacity of 4 print as "reserved_count=2/4", and en-US is not among them,
    // which gives "reserved=false".
    speech.inventory.reserved = {u"fr-FR"_s, u"de-DE"_s};
    speech.inventory.capacity = 4;
}

// Seeds the backend before the state is built, so the state finds it at its start. Callers declare
// harness and speech before the state: locals are destroyed in reverse, so the state goes before
// the services it was given. The pointer lets a test end the state early.
std::unique_ptr<VirevidState> bypassState(StateHarness& harness, FakeSystemSpeech& speech) {
    harness.settings.seed(u"activeASRBackend"_s, u"appleSpeechTranscriber"_s);
    return std::make_unique<VirevidState>(speech.services(), true);
}

// Keeps the bypass lines and leaves out others, such as those of the explicit reservation, so
// tests can compare the result with an exact list.
QStringList bypassLines(const LogCapture& log) {
    QStringList lines;
    for (const QString& line : log.lines()) {
        if (line.startsWith(kBypassLinePrefix))
            lines.append(line);
    }
    return lines;
}

// Compares whole entries of the form "reserve(en-US)", so calls for other locales, or other
// operations on the same one, are not counted.
int reserveCalls(const FakeSpeechAssetInventory& inventory, const QString& locale) {
    return static_cast<int>(inventory.calls.count(u"reserve("_s + locale + u')'));
}

} // namespace

// Follows a bypass that succeeds from its evidence to its line, its stored event and the
// reservation that comes after it.
TEST(VirevidStateAppleSpeechStatusBypass, aLocaleInstalledBeforeIsPreparedAndReservedExplicitly) {
    StateHarness harness;
    FakeSystemSpeech speech(harness);
    offerExample(speech);
    auto state = bypassState(harness, speech);
    // The history gives "ever_installed=true". It is one of two ways to be eligible; the system's
    // own list of installed locales is the other.
    state->systemSpeech().appleSpeechAssetHistory.everInstalledLocales.insert(u"en-US"_s);
    LogCapture log;

    EXPECT_TRUE(runTask(state->systemSpeech().attemptAppleSpeechStatusBypass(kBypassDownloadable, u"route_probe"_s)));

    const QString status = u"locale=en-US status=supported ever_installed=true installed_locales=true reserved=false "
                           u"reserved_count=2/4 install_request=not_queried bypass=prepared"_s;
    EXPECT_EQ(bypassLines(log), QStringList{kBypassLinePrefix.toString() + status});
    // The event is the printed status with a time in front and the trigger behind. The time can be
    // compared exactly because it comes from the harness clock, which this test does not move.
    EXPECT_EQ(state->systemSpeech().appleSpeechAssetHistory.bypassEvents,
              QStringList{u"at="_s + appleSpeechHistoryTimestamp(harness.clock.nowSeconds()) + u' ' + status +
                          u" trigger=route_probe"_s});
    // Stops the test if there is no analyser, because front() on an empty container is undefined.
    ASSERT_EQ(speech.analyzers.analyzers.size(), 1u);
    EXPECT_TRUE(speech.analyzers.analyzers.front()->prepared);

    // The reservation runs on after the answer.
    ASSERT_TRUE(spinUntil([&] { return speech.inventory.reserved.contains(u"en-US"_s); }));
    // Spinning until the locale is reserved does not show how often it was asked for, so the count
    // is checked separately.
    EXPECT_EQ(reserveCalls(speech.inventory, u"en-US"_s), 1);
    EXPECT_EQ(state->appleSpeechAssetErrorMessage(), std::nullopt);
}

// The explicit reservation waits at the reservation gate for 1.0 s at most,
// then the locale stays unreserved.
TEST(VirevidStateAppleSpeechStatusBypass, theExplicitReservationWaitsForTheGateOneSecondAtMost) {
    StateHarness harness;
    FakeSystemSpeech speech(harness);
    offerExample(speech);
    auto state = bypassState(harness, speech);
    // The test itself holds the gate until the end, so the reservation started below cannot get
    // through and has to run into its limit.
    ASSERT_TRUE(runTask(speech.service()->acquireReservationGate(std::nullopt)));
    LogCapture log;

    state->systemSpeech().reserveAppleSpeechLocaleAfterBypass(u"en-US"_s);
    // Lets the reservation reach the gate before the clock moves. Otherwise its second would start
    // later and the steps below would not meet the limit.
    runPostedWork();
    // The two steps bracket the limit: after 0.999 s the reservation still waits, and the further
    // 0.001 s makes exactly 1.000 s and ends the wait.
    harness.clock.advance(0.999);
    runPostedWork();
    EXPECT_FALSE(log.contains(u"[Apple Speech] reservation gate busy > 1.0s \u2014 continuing en-US unreserved"_s));
    harness.clock.advance(0.001);
    ASSERT_TRUE(spinUntil([&] {
        return log.contains(u"[Apple Speech] reservation gate busy > 1.0s \u2014 continuing en-US unreserved"_s);
    })) << log.lines().join(u'\n').toStdString();
    // The wait ended at the gate, so the inventory was not asked at all.
    EXPECT_EQ(reserveCalls(speech.inventory, u"en-US"_s), 0);
    EXPECT_TRUE(state->systemSpeech().appleSpeechAssetHistory.bypassEvents.isEmpty()) << "a skipped reservation is no failure";
    // Gives back the gate taken at the start of the test, after the checks that depend on it being
    // held.
    speech.service()->releaseReservationGate();
}

// Evidence that takes longer than 1.0 s fails the bypass; the late answer
// changes nothing.
TEST(VirevidStateAppleSpeechStatusBypass, aStalledAnalyserFailsTheBypassAfterOneSecond) {
    StateHarness harness;
    FakeSystemSpeech speech(harness);
    offerExample(speech);
    // Holds the analyser's prepare step, so the probe starts but gives no answer until
    // releasePrepare().
    speech.script().holdPrepare = true;
    auto state = bypassState(harness, speech);
    state->systemSpeech().appleSpeechAssetHistory.everInstalledLocales.insert(u"en-US"_s);
    LogCapture log;

    // Started and not awaited, because the clock has to be moved while the bypass is still
    // pending.
    auto bypass = startTask(
        state->systemSpeech().attemptAppleSpeechStatusBypass(kBypassDownloadable, u"stop_reprobe"_s));
    ASSERT_TRUE(spinUntil([&] { return !speech.analyzers.analyzers.empty(); })) << "the probe reached the analyser";
    harness.clock.advance(0.999);
    runPostedWork();
    EXPECT_FALSE(bypass->done);
    harness.clock.advance(0.001);
    ASSERT_TRUE(spinUntil([&] { return bypass->done; }));

    // value is dereferenced next, so an exception has to be ruled out first.
    ASSERT_FALSE(bypass->error);
    EXPECT_FALSE(*bypass->value);
    // The line has no installed_locales, reserved or reserved_count part. Those facts belong to
    // the evidence that did not arrive in time, so the line leaves them out and does not print
    // defaults. The history is still printed, since the state holds it itself.
    const QString status = u"locale=en-US status=supported ever_installed=true install_request=not_queried "
                           u"bypass=failed analyzer_error=timeout_1.0s"_s;
    EXPECT_EQ(bypassLines(log), QStringList{kBypassLinePrefix.toString() + status});
    ASSERT_EQ(state->systemSpeech().appleSpeechAssetHistory.bypassEvents.size(), 1);
    EXPECT_TRUE(state->systemSpeech().appleSpeechAssetHistory.bypassEvents.first().endsWith(status + u" trigger=stop_reprobe"_s));

    // The analyser answers after the bypass has already failed. The answer must add no second
    // event and start no reservation.
    speech.analyzers.analyzers.front()->releasePrepare();
    runPostedWork();
    EXPECT_EQ(state->systemSpeech().appleSpeechAssetHistory.bypassEvents.size(), 1);
    EXPECT_EQ(reserveCalls(speech.inventory, u"en-US"_s), 0);
}

// Which snapshots are tried with the analyser at all, and what each outcome
// prints.
TEST(VirevidStateAppleSpeechStatusBypass, onlyALocaleInstalledBeforeIsTriedWithTheAnalyser) {
    // probed says whether an analyser is created at all. Whether the bypass succeeds is not stored
    // separately but read from the end of tail.
    struct Case {
        const char* name;
        AppleSpeechAssetState asset;
        bool everInstalled;
        bool systemInstalled;
        std::optional<SpeechAnalyzerError> prepareError;
        bool probed;
        QString tail;
    };
    // An unknown asset state is refused even with both kinds of evidence. With a downloadable
    // asset, the history or the system's list is enough, and with neither the analyser is not
    // tried. The last case is eligible but fails in the analyser, whose error prints as domain,
    // slash and code.
    const Case cases[] = {
        {"an unknown asset state", AppleSpeechAssetState::unknown, true, true, std::nullopt, false,
         u"locale=en-US status=unknown ever_installed=true installed_locales=true reserved=false reserved_count=2/4 "
         u"install_request=not_queried bypass=not_eligible"_s},
        {"never installed and not listed", AppleSpeechAssetState::availableToDownload, false, false, std::nullopt,
         false,
         u"locale=en-US status=supported ever_installed=false installed_locales=false reserved=false "
         u"reserved_count=2/4 install_request=not_queried bypass=not_eligible"_s},
        {"listed as installed by the system", AppleSpeechAssetState::availableToDownload, false, true, std::nullopt,
         true,
         u"locale=en-US status=supported ever_installed=false installed_locales=true reserved=false "
         u"reserved_count=2/4 install_request=not_queried bypass=prepared"_s},
        {"the analyser cannot load the model", AppleSpeechAssetState::availableToDownload, true, true,
         SpeechAnalyzerError(SpeechAnalyzerError::Code::modelLoadFailed, u"gone"_s), true,
         u"locale=en-US status=supported ever_installed=true installed_locales=true reserved=false "
         u"reserved_count=2/4 install_request=not_queried "
         u"bypass=failed analyzer_error=Murmurscribe.SpeechAnalyzer/1"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        FakeSystemSpeech speech(harness);
        offerExample(speech);
        // Empties the list of installed locales, which turns the printed fact to
        // "installed_locales=false".
        if (!c.systemInstalled)
            speech.locales.installed.clear();
        if (c.prepareError)
            speech.script().prepareError = c.prepareError;
        // The fakes are set up before the state is built, and the history after it because it
        // lives in the state.
        auto state = bypassState(harness, speech);
        if (c.everInstalled)
            state->systemSpeech().appleSpeechAssetHistory.everInstalledLocales.insert(u"en-US"_s);
        LogCapture log;

        const bool prepared = runTask(state->systemSpeech().attemptAppleSpeechStatusBypass(bypassSnapshot(c.asset), u"route_probe"_s));

        // A tail such as "bypass=failed analyzer_error=..." or "bypass=not_eligible" does not end
        // in "bypass=prepared", so false is expected there.
        EXPECT_EQ(prepared, c.tail.endsWith(u"bypass=prepared"_s));
        EXPECT_EQ(bypassLines(log), QStringList{kBypassLinePrefix.toString() + c.tail});
        EXPECT_EQ(speech.analyzers.analyzers.size(), c.probed ? 1u : 0u);
        // Gives a reservation the chance to run before the calls are counted, so one started
        // wrongly after a failed bypass would show up as well.
        runPostedWork();
        // The model load failure separates the two expectations: one analyser is created, but no
        // reservation follows.
        EXPECT_EQ(reserveCalls(speech.inventory, u"en-US"_s), prepared ? 1 : 0);
    }
}

// The outcome of evidence the real engine does not produce: a failed probe
// without a code, and one without a domain.
TEST(VirevidStateAppleSpeechStatusBypass, aMissingPartOfTheAnalyserErrorPrintsAsAQuestionMark) {
    // Either part of the error can be missing by itself, and the question mark must take the place
    // of that part alone.
    const struct {
        std::optional<QString> domain;
        std::optional<int> code;
        QString outcome;
    } cases[] = {
        {u"SFSpeechErrorDomain"_s, std::nullopt, u"bypass=failed analyzer_error=SFSpeechErrorDomain/?"_s},
        {std::nullopt, 7, u"bypass=failed analyzer_error=?/7"_s},
    };
    for (const auto& c : cases) {
        // The finished check is passed in directly, so no fake speech system has to produce it.
        StateHarness harness;
        auto state = harness.makeState();
        AppleSpeechStatusBypass::Check check;
        // In the order of the line: listed as installed, not reserved, one reservation of three.
        // This prints as "installed_locales=true reserved=false reserved_count=1/3".
        check.facts = {true, false, 1, 3};
        check.eligible = true;
        // The leading false says that the probe did not prepare the analyser; without it domain
        // and code would have no failure to describe.
        check.probe = AppleSpeechAnalyzerProbeResult{false, c.domain, c.code};
        LogCapture log;

        EXPECT_FALSE(state->systemSpeech().completeAppleSpeechStatusBypass(kBypassDownloadable,
                                                            u"route_probe"_s, check));

        // Compares the whole log, so any further line would fail the test. "ever_installed=false"
        // comes from the state's empty history and not from the check, which is marked eligible by
        // hand.
        EXPECT_EQ(log.lines(), QStringList{kBypassLinePrefix.toString() +
                                           u"locale=en-US status=supported ever_installed=false installed_locales=true "
                                           u"reserved=false reserved_count=1/3 install_request=not_queried "_s +
                                           c.outcome});
    }
}

// Without a resolved locale there is nothing to gather evidence for, so the attempt answers false
// before it logs, records an event or asks the inventory.
TEST(VirevidStateAppleSpeechStatusBypass, aSnapshotWithoutALocaleIsNoBypassAndLogsNothing) {
    StateHarness harness;
    FakeSystemSpeech speech(harness);
    offerExample(speech);
    auto state = bypassState(harness, speech);
    LogCapture log;
    EXPECT_FALSE(runTask(state->systemSpeech().attemptAppleSpeechStatusBypass(
        bypassSnapshot(AppleSpeechAssetState::availableToDownload, std::nullopt), u"route_probe"_s)));
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_TRUE(state->systemSpeech().appleSpeechAssetHistory.bypassEvents.isEmpty());
    EXPECT_TRUE(speech.inventory.calls.isEmpty());
}

// The debug locale counts as installed before and is named in the line.
TEST(VirevidStateAppleSpeechStatusBypass, theDebugLocaleCountsAsInstalledBefore) {
    StateHarness harness;
    // Seeded before the state is built, like the backend setting.
    harness.settings.seed(u"appleSpeechDebugTreatAsEverInstalledLocale"_s, u"en-US"_s);
    FakeSystemSpeech speech(harness);
    offerExample(speech);
    // With the system's list empty and nothing added to the history, the debug setting is the one
    // reason left for en-US to be eligible.
    speech.locales.installed.clear();
    auto state = bypassState(harness, speech);
    LogCapture log;

    EXPECT_TRUE(runTask(state->systemSpeech().attemptAppleSpeechStatusBypass(kBypassDownloadable, u"route_probe"_s)));
    // The debug locale changes "ever_installed" but not "installed_locales", and "debug_override"
    // stands in the line so that a forced result can be recognised.
    EXPECT_EQ(bypassLines(log),
              QStringList{kBypassLinePrefix.toString() +
                          u"locale=en-US status=supported ever_installed=true installed_locales=false reserved=false "
                          u"reserved_count=2/4 install_request=not_queried debug_override=en-US bypass=prepared"_s});
    // A prepared bypass starts a reservation in the background; this lets it run before the test's
    // objects are destroyed.
    runPostedWork();
}

// Below the system that has the analyser the inventory is not asked: the
// facts are empty, and the explicit reservation does nothing.
TEST(VirevidStateAppleSpeechStatusBypass, withoutTheAnalyserTheFactsAreEmptyAndNothingIsReserved) {
    StateHarness harness;
    // Switched off before the speech services and the state are created, so both start on a system
    // without the analyser.
    harness.osFeatures.systemSpeechAnalyzer = false;
    FakeSystemSpeech speech(harness);
    offerExample(speech);
    auto state = bypassState(harness, speech);
    // Makes the locale eligible through the history, so the bypass gets as far as the probe and
    // fails there; otherwise it would end as not eligible.
    state->systemSpeech().appleSpeechAssetHistory.everInstalledLocales.insert(u"en-US"_s);
    LogCapture log;

    EXPECT_FALSE(runTask(state->systemSpeech().attemptAppleSpeechStatusBypass(kBypassDownloadable, u"route_probe"_s)));
    // The example lists en-US as installed and holds two of four reservations, yet the line says
    // false and 0/0: these are the values of empty facts, not answers from the inventory.
    EXPECT_EQ(bypassLines(log),
              QStringList{kBypassLinePrefix.toString() +
                          u"locale=en-US status=supported ever_installed=true installed_locales=false reserved=false "
                          u"reserved_count=0/0 install_request=not_queried "
                          u"bypass=failed analyzer_error=Murmurscribe.AppleSpeech/-1"_s});
    // Called directly, since the failed bypass above would not have started a reservation itself.
    state->systemSpeech().reserveAppleSpeechLocaleAfterBypass(u"en-US"_s);
    runPostedWork();
    EXPECT_TRUE(speech.inventory.calls.isEmpty()) << speech.inventory.calls.join(u", "_s).toStdString();
}

// A failed explicit reservation never fails the note: it is recorded and
// printed, and only the reservation limit is shown as an asset error.
TEST(VirevidStateAppleSpeechStatusBypass, onlyTheReservationLimitOfTheExplicitReservationIsShown) {
    for (const bool limit : {true, false}) {
        SCOPED_TRACE(limit ? "the reservation limit" : "another failure");
        StateHarness harness;
        FakeSystemSpeech speech(harness);
        offerExample(speech);
        // Errors are stored by locale, so reserving en-US fails while other locales are
        // unaffected. The limit error carries 4, the capacity set by offerExample.
        speech.inventory.reserveErrors.insert(u"en-US"_s, limit ? SpeechAssetError::tooManyAssetLocalesAllocated(4)
                                                                : speech.inventory.downloadError);
        // Nothing else is reserved, so nothing can be evicted to make room.
        speech.inventory.reserved.clear();
        auto state = bypassState(harness, speech);
        LogCapture log;

        state->systemSpeech().reserveAppleSpeechLocaleAfterBypass(u"en-US"_s);
        // The failure is recorded among the bypass events although no bypass was attempted here,
        // which makes the list a usable signal that the reservation has ended.
        ASSERT_TRUE(spinUntil([&] { return !state->systemSpeech().appleSpeechAssetHistory.bypassEvents.isEmpty(); }))
            << log.lines().join(u'\n').toStdString();

        const QString event = state->systemSpeech().appleSpeechAssetHistory.bypassEvents.first();
        // The leading space is there because the event starts with its time. The text in the
        // brackets differs between the two errors, so the check stops at the opening one.
        EXPECT_TRUE(event.contains(u" locale=en-US reserve=failed ("_s)) << event.toStdString();
        EXPECT_EQ(log.countStartingWith(u"[Apple Speech] explicit reservation after bypass failed for en-US: "_s), 1);
        if (limit) {
            // The user can act on the limit by releasing reservations, so the message and the
            // offer to release appear together. The other failure shows neither and stays in the
            // log and the history.
            EXPECT_EQ(state->appleSpeechAssetErrorMessage(),
                      AppleSpeechCapabilityError(AppleSpeechCapabilityError::Kind::reservationLimit).userText());
            EXPECT_TRUE(state->appleSpeechCanReleaseReservations());
        } else {
            EXPECT_EQ(state->appleSpeechAssetErrorMessage(), std::nullopt);
            EXPECT_FALSE(state->appleSpeechCanReleaseReservations());
        }
    }
}

// The reservation holds the state weakly: a state gone meanwhile is not touched.
TEST(VirevidStateAppleSpeechStatusBypass, aReservationEndingAfterTheStateIsGoneTouchesNothing) {
    StateHarness harness;
    FakeSystemSpeech speech(harness);
    offerExample(speech);
    // The reserve call is counted when it is made but does not finish until finishReserves(),
    // which leaves room to destroy the state in between.
    speech.inventory.holdReserves = true;
    // The reservation is made to fail because the failure path is the one that logs and records in
    // the state; a success would leave no line to look for.
    speech.inventory.reserveErrors.insert(u"en-US"_s, speech.inventory.downloadError);
    auto state = bypassState(harness, speech);
    LogCapture log;
    state->systemSpeech().reserveAppleSpeechLocaleAfterBypass(u"en-US"_s);
    // Waits until the call is in flight. If the state were destroyed earlier, the reservation
    // might not have started and the test would prove nothing.
    ASSERT_TRUE(spinUntil([&] { return reserveCalls(speech.inventory, u"en-US"_s) == 1; }));
    state.reset();
    // The fakes outlive the state, so the held call can still finish and resume the waiting
    // reservation.
    speech.inventory.finishReserves();
    runPostedWork();
    // With the state gone its history cannot be read, so the missing failure line is the evidence
    // that the reservation stopped when it found no state.
    EXPECT_EQ(log.countStartingWith(u"[Apple Speech] explicit reservation after bypass failed"_s), 0);
}
