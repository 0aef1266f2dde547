/*
 * Exercises how the service keeps its least recently used order of reserved locales, evicts from
 * it when the system is full, and guards reservations with a gate. Each test sets up what the fake
 * system holds and what the settings store, drives the service, then compares the order, the
 * fake's calls and the logged lines. The order runs from oldest to newest, so victims come from
 * the front and touches go to the back. Settings, inventory and any replaced operations are
 * arranged before the service is first asked for. Touches have no effect until a reconcile has
 * matched the order with the system.
 */
#include "recognition/applespeech/AppleSpeechCapabilityService.h"

#include "AppleSpeechServiceFixture.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

using ErrorKind = AppleSpeechCapabilityError::Kind;

namespace {

const QString kOrderKey = u"appleSpeechReservationLRUIdentifiers"_s;

// The system holds `reserved` (also the stored order) with room for `capacity`.
struct ReservationFixture : AppleSpeechServiceFixture {
    // Letters stand in for locale identifiers, so orders stay short. Tests that need real language
    // resolution or a protected selection call `offer` again with names such as "de_DE".
    ReservationFixture(QStringList reserved, int capacity) {
        offer({u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"x"_s});
        inventory.reserved = reserved;
        inventory.capacity = capacity;
        // Seeds the same list as the system holds, so both sides agree at the start. A test about
        // a mismatch seeds the key again afterwards, which replaces this value.
        settings.seed(kOrderKey, reserved);
    }
    // The colon and space in the filter matter: they keep the "reservation gate busy" line out of
    // the result. The lines come back with their prefix, so expected values need it too.
    QStringList reservationLines(const LogCapture& capture) const {
        return capture.lines().filter(u"[Apple Speech] reservation: "_s);
    }
};

} // namespace

TEST(AppleSpeechCapabilityServiceReservation, theStoredOrderIsRestoredAndPersistedOnChange) {
    ReservationFixture f({u"a"_s, u"b"_s}, 5);
    // The stored list holds a duplicate. The first "b" counts and the later one is dropped, which
    // turns b, a, b into b, a.
    f.settings.seed(kOrderKey, QStringList{u"b"_s, u"a"_s, u"b"_s});
    EXPECT_EQ(f.service().reservationLRU().order, (QStringList{u"b"_s, u"a"_s}));
    // Applies the mutation directly and so takes effect without a reconcile, unlike
    // `touchReservation`. An identifier new to the order is appended as the newest, and the whole
    // order is written back.
    f.service().applyReservationLRUMutation(AppleSpeechReservationLRUMutation::touch(u"c"_s));
    EXPECT_EQ(f.settings.values().value(kOrderKey).toStringList(), (QStringList{u"b"_s, u"a"_s, u"c"_s}));
    EXPECT_EQ(f.log.lru(), (QStringList{u"b"_s, u"a"_s, u"c"_s}));

    ReservationFixture garbled({}, 5);
    // A stored number is no list of identifiers. It reads as an empty order instead of failing.
    garbled.settings.seed(kOrderKey, 42);
    EXPECT_TRUE(garbled.service().reservationLRU().order.isEmpty());
}

TEST(AppleSpeechCapabilityServiceReservation, anEmptySystemAnswerDefersTheReconcileUnlessForced) {
    ReservationFixture f({}, 5);
    // Replaces the empty order seeded by the constructor: the system now reports nothing while two
    // locales are remembered.
    f.settings.seed(kOrderKey, QStringList{u"a"_s, u"b"_s});
    LogCapture log;
    // An empty answer that contradicts a non-empty order is not believed at first. The order stays
    // as it was and the reconcile does not count as done, so a later one still asks the system.
    runTask(f.service().reconcileReservationLRU(false));
    EXPECT_EQ(log.lines(), QStringList{u"[Apple Speech] reservedLocales read empty while LRU lists 2 — not latching, "
                                       u"retry later"_s});
    EXPECT_FALSE(f.service().reservationLRUReconciled());
    EXPECT_EQ(f.service().reservationLRU().order, (QStringList{u"a"_s, u"b"_s}));

    // With force, the empty answer is taken as the truth: the order is emptied, the stored copy
    // too, and the reconcile counts as done.
    runTask(f.service().reconcileReservationLRU(true));
    EXPECT_TRUE(f.service().reservationLRUReconciled());
    EXPECT_TRUE(f.service().reservationLRU().order.isEmpty());
    EXPECT_TRUE(f.settings.values().value(kOrderKey).toStringList().isEmpty());
}

TEST(AppleSpeechCapabilityServiceReservation, touchesBeforeTheFirstReconcileAreReplayedOnce) {
    ReservationFixture f({u"x"_s, u"a"_s, u"b"_s}, 5);
    f.settings.seed(kOrderKey, QStringList{u"x"_s, u"a"_s, u"b"_s});
    f.service().touchReservation(u"x"_s);
    // The system does not hold "y", so this waiting touch adds nothing when it is replayed.
    f.service().touchReservation(u"y"_s);
    EXPECT_EQ(f.service().reservationLRU().order, (QStringList{u"x"_s, u"a"_s, u"b"_s})) << "waits";
    // The reconcile first matches the order with the system and then replays the waiting touches:
    // x, a, b becomes a, b, x, as only "x" is held.
    runTask(f.service().reconcileReservationLRU(false));
    EXPECT_EQ(f.service().reservationLRU().order, (QStringList{u"a"_s, u"b"_s, u"x"_s}));

    // Once reconciled, a second unforced reconcile does not read the system.
    f.inventory.calls.clear();
    runTask(f.service().reconcileReservationLRU(false));
    EXPECT_TRUE(f.inventory.calls.isEmpty());
}

TEST(AppleSpeechCapabilityServiceReservation, aTouchWritesOnlyWhenTheOrderChanges) {
    ReservationFixture f({u"a"_s, u"b"_s}, 5);
    runTask(f.service().reconcileReservationLRU(false));
    // Drops writes made while reconciling, so that the checks below see just those caused by
    // touches.
    f.settings.clearLog();
    // "b" is the newest already, so moving it to the end changes nothing and the settings are not
    // written.
    f.service().touchReservation(u"b"_s);
    // "z" is not reserved. Recording its use must not bring it into the order, which lists held
    // locales.
    f.service().recordLocaleUse(u"z"_s);
    EXPECT_TRUE(f.settings.writes().isEmpty());
    // Moves "a" from the front to the back, a real change, and causes exactly one write.
    f.service().touchReservation(u"a"_s);
    EXPECT_EQ(f.settings.writes(), QStringList{kOrderKey});
    EXPECT_EQ(f.service().reservationLRU().order, (QStringList{u"b"_s, u"a"_s}));
}

TEST(AppleSpeechCapabilityServiceReservation, theSelectedLocaleIsProtectedAndSeedsGrow) {
    ReservationFixture f({u"de_DE"_s}, 5);
    f.offer({u"de_DE"_s, u"fr_FR"_s});
    runTask(f.service().updateReservationSelection(TranscriptionLanguage::german, {u"fr_FR"_s}));
    // Only the selected language's locale is protected from eviction. The seed "fr_FR" counts as
    // recent later on but gets no protection.
    EXPECT_EQ(f.service().protectedReservationLocales(), QSet<QString>{u"de_DE"_s});
    // A seeded locale the order did not know counts as recent; the waiting
    // touch of the selection then makes it the newest.
    f.inventory.reserved = {u"fr_FR"_s, u"de_DE"_s, u"it_IT"_s};
    runTask(f.service().reconcileReservationLRU(true));
    // "it_IT" is held by the system but was neither in the order nor seeded, so it goes to the
    // front and would be evicted first.
    EXPECT_EQ(f.service().reservationLRU().order, (QStringList{u"it_IT"_s, u"fr_FR"_s, u"de_DE"_s}));

    ReservationFixture older({u"de_DE"_s}, 5);
    older.offer({u"de_DE"_s});
    // Without the system analyzer the selection update leaves no trace: nothing is protected, and
    // neither the seed nor a touch is remembered.
    older.os.systemSpeechAnalyzer = false;
    runTask(older.service().updateReservationSelection(TranscriptionLanguage::german, {u"fr_FR"_s}));
    EXPECT_TRUE(older.service().protectedReservationLocales().isEmpty());
    older.inventory.reserved = {u"fr_FR"_s, u"de_DE"_s};
    // Switched on again so that the reconcile can run and reveal whether the earlier update left a
    // seed behind. Unseeded, "fr_FR" lands in front of "de_DE", just as "it_IT" did above.
    older.os.systemSpeechAnalyzer = true;
    runTask(older.service().reconcileReservationLRU(true));
    EXPECT_EQ(older.service().reservationLRU().order, (QStringList{u"fr_FR"_s, u"de_DE"_s})) << "no seed was kept";
}

TEST(AppleSpeechCapabilityServiceReservation, reservingWhenFullEvictsTheOldest) {
    ReservationFixture f({u"a"_s, u"b"_s}, 2);
    LogCapture log;
    // The result pairs whether a new reservation was made with the locales evicted for it. No
    // time-out is given, so the call waits for the gate as long as it takes.
    EXPECT_EQ(runTask(f.service().reserveLocale(u"c"_s, std::nullopt)),
              (AppleSpeechReservationResult{true, {u"a"_s}}));
    EXPECT_EQ(f.reservationLines(log),
              QStringList{u"[Apple Speech] reservation: target=c victim=a reason=capacity_full released=true "
                          u"reserved=2 lru=[\"a\", \"b\"] capacity=2"_s});
    // "a" was the oldest of a, b and had to go; "c" joins at the back. The logged order above is
    // the one from before the eviction.
    EXPECT_EQ(f.service().reservationLRU().order, (QStringList{u"b"_s, u"c"_s}));
    EXPECT_EQ(f.inventory.reserved, (QStringList{u"b"_s, u"c"_s}));
    EXPECT_TRUE(f.log.evictions().first().contains(u" target=c victim=a reason=capacity_full"_s));
    // A target is protected while its reservation is under way. That protection must end with the
    // call, or the locale could not be evicted later.
    EXPECT_TRUE(f.service().protectedReservationLocales().isEmpty());
}

TEST(AppleSpeechCapabilityServiceReservation, eachReservationOutcome) {
    // One row per outcome. Exactly one of `result` and `error` is set, and the loop below picks
    // its checks by which one it is.
    struct Case {
        const char* name;
        // What the system holds at the start, and also the stored order, oldest first.
        QStringList held;
        int capacity;
        std::function<void(ReservationFixture&)> arrange;
        QString target;
        std::optional<AppleSpeechReservationResult> result;
        std::optional<AppleSpeechCapabilityError> error;
        // Expected log lines without their common prefix, which the loop adds.
        QStringList lines;
        QStringList order;
    };
    const auto capacityError = [](int capacity) { return SpeechAssetError::tooManyAssetLocalesAllocated(capacity); };
    const Case cases[] = {
        {"room left", {u"a"_s}, 2, [](ReservationFixture&) {}, u"c"_s, AppleSpeechReservationResult{true, {}},
         std::nullopt, {}, {u"a"_s, u"c"_s}},
        {"already reserved", {u"a"_s, u"c"_s}, 2, [](ReservationFixture&) {}, u"a"_s,
         AppleSpeechReservationResult{false, {}}, std::nullopt, {}, {u"c"_s, u"a"_s}},
        {"a refused release, then nothing left", {u"a"_s, u"en_US"_s}, 2,
         [](ReservationFixture& f) {
             // The system refuses to give up "a", so it stays in the order and is not tried again.
             // The other locale is protected, which leaves no victim and nothing to restore.
             f.inventory.refusedReleases.insert(u"a"_s);
             // The user's selected locale is protected.
             runTask(f.service().updateReservationSelection(TranscriptionLanguage::english, {}));
         },
         u"c"_s, std::nullopt, AppleSpeechCapabilityError(ErrorKind::reservationLimit),
         {u"target=c victim=a reason=capacity_full released=false reserved=2 lru=[\"a\", \"en_US\"] capacity=2"_s,
          u"target=c victim=none reason=all_protected lru=[\"a\", \"en_US\"] capacity=2"_s,
          u"target=c reason=reserve_failed_after_eviction evicted=[] restored=[]"_s},
         {u"a"_s, u"en_US"_s}},
        {"the target is never its own victim", {u"c"_s, u"a"_s}, 2,
         [](ReservationFixture& f) {
             f.settings.seed(kOrderKey, QStringList{u"c"_s, u"a"_s});
             // The error stays in place, so the retry fails as well. "c" is the oldest but also
             // the target, so "a" is evicted instead. Restoring puts "a" back at the front, which
             // turns c, a into a, c.
             f.inventory.reserveErrors.insert(u"c"_s, SpeechAssetError::tooManyAssetLocalesAllocated(2));
         },
         u"c"_s, std::nullopt, AppleSpeechCapabilityError(ErrorKind::reservationLimit),
         {u"target=c victim=a reason=capacity_full released=true reserved=2 lru=[\"c\", \"a\"] capacity=2"_s,
          u"target=c reason=reserve_failed_after_eviction evicted=[\"a\"] restored=[\"a\"]"_s},
         {u"a"_s, u"c"_s}},
        {"over the limit by one: two go, then it gives up", {u"a"_s, u"b"_s, u"d"_s}, 2,
         [capacityError](ReservationFixture& f) {
             // The system keeps reporting that it is full, whatever is evicted. With 3 held
             // against a capacity of 2, two evictions are allowed, so "d" stays although it is
             // unprotected.
             f.inventory.reserveErrors.insert(u"c"_s, capacityError(2));
             // Room in fact for all that go back.
             f.inventory.capacity = 10;
             f.ops = AppleSpeechReservationOps::system(f.inventory, f.os);
             // Gives the service a capacity that differs from the inventory's own. Evicted locales
             // go back in reverse, each to the front: d, then b, d, then a, b, d, which is the
             // order before the attempt.
             f.ops->capacity = [] { return 2; };
         },
         u"c"_s, std::nullopt, AppleSpeechCapabilityError(ErrorKind::reservationLimit),
         {u"target=c victim=a reason=capacity_full released=true reserved=3 lru=[\"a\", \"b\", \"d\"] capacity=2"_s,
          u"target=c victim=b reason=capacity_full released=true reserved=3 lru=[\"b\", \"d\"] capacity=2"_s,
          u"target=c reason=reserve_failed_after_eviction evicted=[\"a\", \"b\"] restored=[\"b\", \"a\"]"_s},
         {u"a"_s, u"b"_s, u"d"_s}},
        {"a locale the system will not take back stays released", {u"a"_s, u"b"_s}, 2,
         [capacityError](ReservationFixture& f) {
             f.inventory.reserveErrors.insert(u"c"_s, capacityError(2));
             f.ops = AppleSpeechReservationOps::system(f.inventory, f.os);
             // Keeps the original operation before it is replaced. Calling `f.ops->reserve` from
             // inside the replacement would call itself without end.
             const auto reserve = f.ops->reserve;
             f.ops->reserve = [reserve, &f](QString locale) {
                 // Once evicted, "a" cannot be had again.
                 if (locale == u"a"_s)
                     f.inventory.reserveErrors.insert(u"a"_s, SpeechAssetError::localeNotSupported(u"a"_s));
                 return reserve(std::move(locale));
             };
         },
         u"c"_s, std::nullopt, AppleSpeechCapabilityError(ErrorKind::reservationLimit),
         {u"target=c victim=a reason=capacity_full released=true reserved=2 lru=[\"a\", \"b\"] capacity=2"_s,
          u"target=c reason=reserve_failed_after_eviction evicted=[\"a\"] restored=[]"_s},
         {u"b"_s}},
        {"another system error", {u"a"_s}, 2,
         [](ReservationFixture& f) {
             // This error does not say that the system is full, so evicting would not help. The
             // call fails at once and the order is left alone.
             f.inventory.reserveErrors.insert(u"c"_s, SpeechAssetError::localeNotSupported(u"c"_s));
         },
         u"c"_s, std::nullopt, AppleSpeechCapabilityError(ErrorKind::installationFailed, u"reserve PocketSphinxModel/1"_s),
         {u"target=c reserve=failed error=PocketSphinxModel/1 evicted=[]"_s}, {u"a"_s}},
        {"another error while retrying after an eviction", {u"a"_s, u"b"_s}, 2,
         [](ReservationFixture& f) {
             f.ops = AppleSpeechReservationOps::system(f.inventory, f.os);
             const auto reserve = f.ops->reserve;
             f.ops->reserve = [reserve, &f](QString locale) {
                 // The first attempt finds two held and meets the ordinary capacity error. After
                 // "a" is evicted one is left, so the retry meets a different error. That error is
                 // the one reported, yet "a" is still put back.
                 if (locale == u"c"_s && f.inventory.reserved.size() < 2)
                     f.inventory.reserveErrors.insert(u"c"_s, SpeechAssetError::localeNotSupported(u"c"_s));
                 return reserve(std::move(locale));
             };
         },
         u"c"_s, std::nullopt, AppleSpeechCapabilityError(ErrorKind::installationFailed, u"reserve PocketSphinxModel/1"_s),
         {u"target=c victim=a reason=capacity_full released=true reserved=2 lru=[\"a\", \"b\"] capacity=2"_s,
          u"target=c reason=reserve_failed_after_eviction evicted=[\"a\"] restored=[\"a\"]"_s},
         {u"a"_s, u"b"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReservationFixture f(c.held, c.capacity);
        f.offer({u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"en_US"_s});
        // Runs before the log capture starts, so lines logged while arranging are not compared
        // with the row's lines.
        c.arrange(f);
        LogCapture log;
        auto reserving = startTask(f.service().reserveLocale(c.target, std::nullopt));
        ASSERT_TRUE(f.settle([&] { return reserving->done; }));
        if (c.result) {
            // Checked first because a failed task has no value to read in the next line.
            ASSERT_FALSE(reserving->error);
            EXPECT_EQ(*reserving->value, *c.result);
        } else {
            EXPECT_EQ(capabilityErrorOf(*reserving), c.error);
        }
        QStringList expectedLines;
        for (const QString& line : c.lines)
            expectedLines.append(u"[Apple Speech] reservation: "_s + line);
        EXPECT_EQ(f.reservationLines(log), expectedLines);
        EXPECT_EQ(f.service().reservationLRU().order, c.order);
        // Whatever the outcome, the gate is free and the target no longer pending.
        EXPECT_FALSE(f.service().protectedReservationLocales().contains(c.target));
        // A time-out of zero does not wait for a holder, so this succeeds only if the reservation
        // released the gate, on failure as well.
        EXPECT_TRUE(runTask(f.service().acquireReservationGate(0.0)));
    }
}

TEST(AppleSpeechCapabilityServiceReservation, aBusyGateSkipsTheReservationAfterItsTimeOut) {
    ReservationFixture f({}, 5);
    // Keeps the first reservation open inside the system call, where it still holds the gate.
    f.inventory.holdReserves = true;
    LogCapture log;
    auto first = startTask(f.service().reserveLocale(u"a"_s, std::nullopt));
    // The first call must have passed the gate before the second starts, or the second could take
    // it instead.
    ASSERT_TRUE(f.settle([&] { return f.inventory.calls.contains(u"reserve(a)"_s); }));
    auto second = startTask(f.service().reserveLocale(u"b"_s, 1.0));
    // Lets the second call reach the gate and start its time-out before the clock moves.
    QCoreApplication::processEvents();
    // Waiting at the gate protects it already.
    EXPECT_TRUE(f.service().protectedReservationLocales().contains(u"b"_s));

    // Just short of the limit the call still waits; the further 0.001 brings it to the full 1.0
    // seconds.
    f.clock.advance(0.999);
    QCoreApplication::processEvents();
    EXPECT_FALSE(second->done);
    f.clock.advance(0.001);
    ASSERT_TRUE(f.settle([&] { return second->done; }));
    // Running out of time is no error. The caller gets the default result, with nothing reserved
    // and nothing evicted, and can go on.
    EXPECT_EQ(*second->value, AppleSpeechReservationResult{});
    EXPECT_TRUE(log.contains(u"[Apple Speech] reservation gate busy > 1.0s — continuing b unreserved"_s));
    EXPECT_TRUE(f.log.evictions().last().endsWith(u" target=b reserve=skipped reason=gate_timeout"_s));
    EXPECT_EQ(f.reservationLines(log), QStringList()) << "the skip is not printed twice";
    EXPECT_FALSE(f.service().protectedReservationLocales().contains(u"b"_s));
    EXPECT_FALSE(f.inventory.calls.contains(u"reserve(b)"_s));

    // The skipped call did not disturb the holder, whose reservation still succeeds once the
    // system answers.
    f.inventory.finishReserves();
    ASSERT_TRUE(f.settle([&] { return first->done; }));
    EXPECT_EQ(*first->value, (AppleSpeechReservationResult{true, {}}));
}

TEST(AppleSpeechCapabilityServiceReservation, theGateServesWaitersInTurnAndALateTimeOutChangesNothing) {
    ReservationFixture f({}, 5);
    AppleSpeechCapabilityService& service = f.service();
    // The test holds the gate itself, so both callers below have to queue.
    ASSERT_TRUE(runTask(service.acquireReservationGate(std::nullopt)));
    auto patient = startTask(service.acquireReservationGate(std::nullopt));
    auto hurried = startTask(service.acquireReservationGate(5.0));
    QCoreApplication::processEvents();
    EXPECT_FALSE(patient->done);

    // A release hands the gate to the waiter that came first. "hurried" keeps waiting although it
    // has a time-out, since the clock has not moved.
    service.releaseReservationGate();
    ASSERT_TRUE(f.settle([&] { return patient->done; }));
    EXPECT_TRUE(*patient->value);
    EXPECT_FALSE(hurried->done);

    service.releaseReservationGate();
    ASSERT_TRUE(f.settle([&] { return hurried->done; }));
    EXPECT_TRUE(*hurried->value);
    // Its time-out comes after it was served: the gate stays its holder's.
    f.clock.advance(10.0);
    QCoreApplication::processEvents();
    // The clock stands still from here on, so this waiter cannot time out. Had the late time-out
    // freed the gate, it would be served at once.
    auto next = startTask(service.acquireReservationGate(1.0));
    QCoreApplication::processEvents();
    EXPECT_FALSE(next->done);
    service.releaseReservationGate();
    ASSERT_TRUE(f.settle([&] { return next->done; }));
    EXPECT_TRUE(*next->value);
    service.releaseReservationGate();
    // With no waiter left, the last release leaves the gate free, so even a zero time-out gets it.
    EXPECT_TRUE(runTask(service.acquireReservationGate(0.0)));
}
