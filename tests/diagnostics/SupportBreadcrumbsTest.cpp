#include "diagnostics/SupportBreadcrumbs.h"

#include "fakes/platform/FakeSettingsStore.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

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
        SupportBreadcrumbs::recordLastRecordingTrigger(defaults, u"fn"_s, kNow - 100);
        SupportBreadcrumbs::recordLastRecordingTrigger(defaults, c.trigger, kNow);
        EXPECT_EQ(SupportBreadcrumbs::recentRecordingTrigger(defaults, kNow), c.kept ? c.trigger : u"fn"_s);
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
    SupportBreadcrumbs::recordLastImportRejection(defaults, u"unsupported"_s, kNow - 50);
    SupportBreadcrumbs::recordImportPersistFailure(defaults, u"StorageError#writeError"_s, kNow);
    EXPECT_EQ(defaults.stringValue(u"support.lastImportRejection"_s, {}), u"persist_failed"_s);
    EXPECT_EQ(defaults.doubleValue(u"support.lastImportRejectionAt"_s, 0), kNow);
    EXPECT_EQ(defaults.stringValue(u"support.lastImportPersistFailure"_s, {}), u"StorageError#writeError"_s);
    EXPECT_EQ(defaults.doubleValue(u"support.lastImportPersistFailureAt"_s, 0), kNow);

    SupportBreadcrumbs::recordLastImportRejection(defaults, u"recording"_s, kNow + 10);
    EXPECT_EQ(defaults.stringValue(u"support.lastImportRejection"_s, {}), u"recording"_s);
    EXPECT_EQ(defaults.stringValue(u"support.lastImportPersistFailure"_s, {}), u"StorageError#writeError"_s);
    EXPECT_EQ(defaults.doubleValue(u"support.lastImportPersistFailureAt"_s, 0), kNow);
}
