/*
 * Exercises the short support notes that SupportBreadcrumbs keeps in a settings store: the last
 * recording trigger, the last import rejection and the detail of a failed import save. Each test
 * writes through the record functions or seeds the support.* keys directly, then reads back the
 * stored values or the finished line. Times are passed in as plain seconds, so no clock is
 * involved. Each case starts from a fresh FakeSettingsStore, because a persist failure also writes
 * the rejection's two keys and would leak into the next case.
 */
#include "diagnostics/SupportBreadcrumbs.h"

#include "fakes/platform/FakeSettingsStore.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The fixed now, in seconds. Whole numbers of this size are exact in a double, so stored times can
// be compared with EXPECT_EQ and a window can be tested to the second.
constexpr double kNow = 1'800'000'000.0;

} // namespace

// Only the five known names are kept, each with its time; anything else
// leaves the breadcrumb that was there.
TEST(SupportBreadcrumbs, keepsOnlyTheKnownRecordingTriggers) {
    struct Case {
        QString trigger;
        bool kept;
    };
    const Case cases[] = {
        {u"normal-recording"_s, true}, {u"fn"_s, true},          {u"shortcut"_s, true},
        {u"meeting-manual"_s, true},   {u"meeting-automatic"_s, true}, {u"Shortcut"_s, false},
        {u"fn "_s, false},             {QString(), false},        {u"/home/user/take.wav"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger.toStdString());
        FakeSettingsStore defaults;
        // Seeds an older breadcrumb, so a refused trigger has something to leave standing; on an
        // empty store, a refusal and a wipe would look alike.
        SupportBreadcrumbs::recordLastRecordingTrigger(defaults, u"fn"_s, kNow - 100);
        SupportBreadcrumbs::recordLastRecordingTrigger(defaults, c.trigger, kNow);
        EXPECT_EQ(SupportBreadcrumbs::recentRecordingTrigger(defaults, kNow), c.kept ? c.trigger : u"fn"_s);
        // The time must move together with the name. For the row fn the name equals the seeded
        // one, so only this check shows that the second call was stored.
        EXPECT_EQ(defaults.doubleValue(u"support.lastRecordingTriggerAt"_s, 0), c.kept ? kNow : kNow - 100);
    }
}

// A breadcrumb tells only while it is at most 30 days old; one dated in the
// future still counts, and a missing or zero time is no breadcrumb.
TEST(SupportBreadcrumbs, aRecordingTriggerIsReadOnlyWhileRecent) {
    struct Case {
        const char* name;
        double recordedAt;
        QString expected;
    };
    // The window is 30 * 86,400 = 2,592,000 seconds and includes its far end: at exactly that age
    // the trigger is still read, one second later it turns into unknown.
    const Case cases[] = {
        {"just now", kNow, u"shortcut"_s},
        {"exactly thirty days ago", kNow - 2'592'000.0, u"shortcut"_s},
        {"a second more", kNow - 2'592'001.0, u"unknown"_s},
        {"in the future", kNow + 3'600.0, u"shortcut"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSettingsStore defaults;
        SupportBreadcrumbs::recordLastRecordingTrigger(defaults, u"shortcut"_s, c.recordedAt);
        EXPECT_EQ(SupportBreadcrumbs::recentRecordingTrigger(defaults, kNow), c.expected);
    }

    // Three stores without a usable breadcrumb: nothing written, a known name with time zero, and
    // a time with no name. Each one reads as unknown rather than as a null string.
    FakeSettingsStore empty;
    EXPECT_EQ(SupportBreadcrumbs::recentRecordingTrigger(empty, kNow), u"unknown"_s);
    FakeSettingsStore zero({{u"support.lastRecordingTrigger"_s, u"fn"_s}, {u"support.lastRecordingTriggerAt"_s, 0.0}});
    EXPECT_EQ(SupportBreadcrumbs::recentRecordingTrigger(zero, kNow), u"unknown"_s);
    FakeSettingsStore timeOnly({{u"support.lastRecordingTriggerAt"_s, kNow}});
    EXPECT_EQ(SupportBreadcrumbs::recentRecordingTrigger(timeOnly, kNow), u"unknown"_s);
}

// A failed library save of an import is a rejection of its own kind, and its
// detail stays beside it until the next one; a later refusal replaces only
// the rejection.
TEST(SupportBreadcrumbs, anImportPersistFailureIsRecordedAsARejectionWithItsDetail) {
    FakeSettingsStore defaults;
    // An earlier rejection, so that the checks below prove the persist failure overwrote both its
    // reason and its time.
    SupportBreadcrumbs::recordLastImportRejection(defaults, u"unsupported"_s, kNow - 50);
    SupportBreadcrumbs::recordImportPersistFailure(defaults, u"StorageError#writeError"_s, kNow);
    EXPECT_EQ(defaults.stringValue(u"support.lastImportRejection"_s, {}), u"persist_failed"_s);
    EXPECT_EQ(defaults.doubleValue(u"support.lastImportRejectionAt"_s, 0), kNow);
    EXPECT_EQ(defaults.stringValue(u"support.lastImportPersistFailure"_s, {}), u"StorageError#writeError"_s);
    EXPECT_EQ(defaults.doubleValue(u"support.lastImportPersistFailureAt"_s, 0), kNow);

    // Ten seconds later, an ordinary refusal takes over the rejection keys. The failure's detail
    // must keep its own time, kNow, or its age would be counted from the wrong event.
    SupportBreadcrumbs::recordLastImportRejection(defaults, u"recording"_s, kNow + 10);
    EXPECT_EQ(defaults.stringValue(u"support.lastImportRejection"_s, {}), u"recording"_s);
    EXPECT_EQ(defaults.stringValue(u"support.lastImportPersistFailure"_s, {}), u"StorageError#writeError"_s);
    EXPECT_EQ(defaults.doubleValue(u"support.lastImportPersistFailureAt"_s, 0), kNow);
}

// Only a known reason from the last 30 days is shown, with its compact age;
// nothing is removed, whatever the line says.
TEST(SupportBreadcrumbs, theRejectionLineShowsAKnownRecentReasonWithItsAge) {
    struct Case {
        const char* name;
        // Both values are QVariant, so that a row can leave a key out altogether, which is a
        // different case from storing zero.
        QVariant reason;
        QVariant at;
        QString expected;
    };
    // An age is given in one unit: 300 seconds read as 5m, 7,200 as 2h and 2,592,000 as 30d.
    // Unlike the recording trigger, a rejection dated even one second ahead gives none. Reasons
    // are matched with their case, so Recording is not recording.
    const Case cases[] = {
        {"five minutes ago", u"recording"_s, kNow - 300, u"last_import_rejection=recording@5m"_s},
        {"just now", u"drop_unreadable"_s, kNow, u"last_import_rejection=drop_unreadable@0s"_s},
        {"exactly thirty days ago", u"unsupported"_s, kNow - 2'592'000.0, u"last_import_rejection=unsupported@30d"_s},
        {"a second more", u"unsupported"_s, kNow - 2'592'001.0, u"last_import_rejection=none"_s},
        {"in the future", u"recording"_s, kNow + 1, u"last_import_rejection=none"_s},
        {"persist failure", u"persist_failed"_s, kNow - 7'200, u"last_import_rejection=persist_failed@2h"_s},
        {"unknown reason", u"Recording"_s, kNow - 300, u"last_import_rejection=none"_s},
        {"a path as reason", u"/home/user/take.wav"_s, kNow - 300, u"last_import_rejection=none"_s},
        {"no reason", QVariant(), kNow - 300, u"last_import_rejection=none"_s},
        {"no time", u"recording"_s, QVariant(), u"last_import_rejection=none"_s},
        {"zero time", u"recording"_s, 0.0, u"last_import_rejection=none"_s},
        {"negative time", u"recording"_s, -5.0, u"last_import_rejection=none"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMap<QString, QVariant> stored;
        // An invalid QVariant stands for a missing key, so the store is seeded without it.
        if (c.reason.isValid())
            stored.insert(u"support.lastImportRejection"_s, c.reason);
        if (c.at.isValid())
            stored.insert(u"support.lastImportRejectionAt"_s, c.at);
        FakeSettingsStore defaults(stored);
        EXPECT_EQ(SupportBreadcrumbs::lastImportRejectionLine(defaults, kNow), c.expected);
        // Compared with the seeded count rather than with two, since some rows start with a single
        // key.
        EXPECT_EQ(defaults.allKeys().size(), stored.size());
    }
}

namespace {

// Records a detail in a store of its own and returns the line read back at kNow. An empty optional
// means there is no line at all, which differs from the rejection line with its none.
std::optional<QString> persistFailureLine(const QString& detail, double recordedAt) {
    FakeSettingsStore defaults;
    SupportBreadcrumbs::recordImportPersistFailure(defaults, detail, recordedAt);
    return SupportBreadcrumbs::lastImportPersistFailureLine(defaults, kNow);
}

} // namespace

// The detail is shown only when nothing in it can be a path or free text;
// its first word carries the age.
TEST(SupportBreadcrumbs, thePersistFailureLineShowsOnlyAnAllowedDetail) {
    // Besides these characters a plain space is accepted, as the word separator. The slash and the
    // closing angle bracket are absent, and one character outside the set suppresses the whole
    // line instead of being cut out.
    const QString allowed = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_=#<().:-"_s;
    struct Case {
        const char* name;
        QString detail;
        std::optional<QString> expected;
    };
    // The age goes in after the first word, and leading spaces are dropped before that word is
    // looked for. In "a  b" the word is a and the rest starts at the first space, so both spaces
    // survive: a@2h, two spaces, b. A trailing space disappears. A detail of 800 characters is
    // still shown whole, while 801 give no line rather than a shortened one.
    const Case cases[] = {
        {"three words", u"a b c"_s, u"last_import_persist_failure=a@2h b c"_s},
        {"no space", u"StorageError#writeError"_s, u"last_import_persist_failure=StorageError#writeError@2h"_s},
        {"leading spaces", u"   write_failed errno=ENOSPC"_s, u"last_import_persist_failure=write_failed@2h errno=ENOSPC"_s},
        {"trailing space", u"write_failed "_s, u"last_import_persist_failure=write_failed@2h"_s},
        {"two spaces keep the second", u"a  b"_s, u"last_import_persist_failure=a@2h  b"_s},
        {"every allowed sign", allowed + u" <(x.y:z)"_s, u"last_import_persist_failure="_s + allowed + u"@2h <(x.y:z)"_s},
        {"a closing angle", u"a <b>"_s, std::nullopt},
        {"spaces only", u"    "_s, std::nullopt},
        {"empty", QString(), std::nullopt},
        {"a slash", u"write_failed path=/home/user"_s, std::nullopt},
        {"a non-ASCII letter", u"write_failed caf\u00e9"_s, std::nullopt},
        {"an emoji", u"write_failed \U0001F600"_s, std::nullopt},
        {"a line break", u"write_failed\nsecond"_s, std::nullopt},
        {"a tab", u"write_failed\tsecond"_s, std::nullopt},
        {"a quote", u"write_failed \"x\""_s, std::nullopt},
        {"exactly 800", QString(800, u'x'), u"last_import_persist_failure="_s + QString(800, u'x') + u"@2h"_s},
        {"801", QString(801, u'x'), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(persistFailureLine(c.detail, kNow - 7'200), c.expected);
    }
}

// A failure older than 30 days is forgotten on the first look: both of its
// keys go, and the rejection of the same event is too old to show.
TEST(SupportBreadcrumbs, aStalePersistFailureIsRemovedOnTheFirstLook) {
    FakeSettingsStore defaults;
    // Recorded 31 days back, one day past the window. This call also stores persist_failed as the
    // rejection, with the same old time.
    SupportBreadcrumbs::recordImportPersistFailure(defaults, u"write_failed"_s, kNow - 31 * 86'400.0);
    // Reading the lines is what does the removal, so this call has to come before the checks on
    // the keys.
    EXPECT_EQ(SupportBreadcrumbs::importSupportLines(defaults, kNow), u"last_import_rejection=none"_s);
    EXPECT_FALSE(defaults.contains(u"support.lastImportPersistFailure"_s));
    EXPECT_FALSE(defaults.contains(u"support.lastImportPersistFailureAt"_s));
    // The rejection is only hidden, not deleted: its key still holds persist_failed although the
    // line says none. The removal count of two confirms that nothing but the failure's own pair
    // went.
    EXPECT_EQ(defaults.stringValue(u"support.lastImportRejection"_s, {}), u"persist_failed"_s);
    EXPECT_EQ(defaults.removals().size(), 2);
}

// Ages at the bounds of the window, and a time in the future, which keeps
// its keys for a clock that is set right again.
TEST(SupportBreadcrumbs, thePersistFailureLineKeepsItsKeysInsideTheWindowAndInTheFuture) {
    struct Case {
        const char* name;
        double recordedAt;
        std::optional<QString> expected;
        bool kept;
    };
    // A missing line does not tell whether the keys are still there: one second past the window
    // they are gone, a minute in the future they stay. That is why kept is stated apart from
    // expected.
    const Case cases[] = {
        {"just now", kNow, u"last_import_persist_failure=x@0s"_s, true},
        {"exactly thirty days ago", kNow - 2'592'000.0, u"last_import_persist_failure=x@30d"_s, true},
        {"a second more", kNow - 2'592'001.0, std::nullopt, false},
        {"in the future", kNow + 60, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSettingsStore defaults;
        SupportBreadcrumbs::recordImportPersistFailure(defaults, u"x"_s, c.recordedAt);
        EXPECT_EQ(SupportBreadcrumbs::lastImportPersistFailureLine(defaults, kNow), c.expected);
        EXPECT_EQ(defaults.contains(u"support.lastImportPersistFailure"_s), c.kept);
        EXPECT_EQ(defaults.contains(u"support.lastImportPersistFailureAt"_s), c.kept);
    }

    // Without any keys, or with a detail that has no time, there is no age to show, so no line is
    // returned.
    FakeSettingsStore none;
    EXPECT_EQ(SupportBreadcrumbs::lastImportPersistFailureLine(none, kNow), std::nullopt);
    FakeSettingsStore detailOnly({{u"support.lastImportPersistFailure"_s, u"x"_s}});
    EXPECT_EQ(SupportBreadcrumbs::lastImportPersistFailureLine(detailOnly, kNow), std::nullopt);
}

TEST(SupportBreadcrumbs, theImportLinesAreTheRejectionThenTheFailureDetail) {
    FakeSettingsStore defaults;
    // With nothing recorded the rejection line is still there and says none, while the failure
    // line is left out together with its line break.
    EXPECT_EQ(SupportBreadcrumbs::importSupportLines(defaults, kNow), u"last_import_rejection=none"_s);
    // Ninety seconds are shown as 1m, so ages are rounded down. The first word is
    // atomic_error=ENOSPC, which puts the age before library_free.
    SupportBreadcrumbs::recordImportPersistFailure(defaults, u"atomic_error=ENOSPC library_free=2GB"_s, kNow - 90);
    EXPECT_EQ(SupportBreadcrumbs::importSupportLines(defaults, kNow),
              u"last_import_rejection=persist_failed@1m\n"
              "last_import_persist_failure=atomic_error=ENOSPC@1m library_free=2GB"_s);
    // A later refusal replaces the rejection; the detail of the failure stays.
    SupportBreadcrumbs::recordLastImportRejection(defaults, u"unsupported"_s, kNow - 5);
    // Each line counts from its own time: the new rejection is 5 seconds old, the failure detail
    // still a minute.
    EXPECT_EQ(SupportBreadcrumbs::importSupportLines(defaults, kNow),
              u"last_import_rejection=unsupported@5s\n"
              "last_import_persist_failure=atomic_error=ENOSPC@1m library_free=2GB"_s);
}
