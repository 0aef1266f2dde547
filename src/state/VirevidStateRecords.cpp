/*
 * Measures the unpaused time of a recording, estimates the time a chunked run still needs, and
 * gives the sidebar's destinations their texts and icons. The timeline and the estimator own no
 * clock: the caller passes the time in, and they keep just their totals and the last reference
 * point. The navigation functions for raw value, title and icon share one constant table.
 */
#include "state/VirevidStateRecords.h"

#include "core/LocalizedText.h"

#include <algorithm>
#include <cmath>

void RecordingActiveTimeline::start(bool opensSegment, double now) {
    elapsed = 0;
    segmentStartedAt = opensSegment ? std::optional<double>(now) : std::nullopt;
}

void RecordingActiveTimeline::pause(double now) {
    if (!segmentStartedAt)
        return;
    // A time before the segment's start adds 0 instead of shortening the total.
    elapsed += std::max(0.0, now - *segmentStartedAt);
    segmentStartedAt.reset();
}

void RecordingActiveTimeline::resume(double now) {
    if (!segmentStartedAt)
        segmentStartedAt = now;
}

void RecordingActiveTimeline::reset() {
    elapsed = 0;
    segmentStartedAt.reset();
}

double RecordingActiveTimeline::activeDuration(double now) const {
    if (!segmentStartedAt)
        return elapsed;
    // Closed segments plus the open one: a segment opened at 10, a pause at 15, a resume at 20 and
    // a query at 22 give 5 + 2 = 7.
    return elapsed + std::max(0.0, now - *segmentStartedAt);
}

namespace {

constexpr double kProportionalWeight = 0.35;
constexpr double kCountdownWeight = 0.65;
// How far one finished chunk may lift the estimate above the count-down.
constexpr double kMaximumRisePerReport = 1.0;

} // namespace

std::optional<double> ChunkedTranscriptionETAEstimator::update(qint64 completed, qint64 total, double processingTime) {
    if (total < 1)
        return std::nullopt;
    if (!std::isfinite(processingTime) || processingTime < 0)
        return std::nullopt;
    // A negative count becomes 0 and never passes the test for new chunks, so the division below
    // has a divisor of at least 1.
    const qint64 done = std::clamp<qint64>(completed, 0, total);
    if (completed >= total) {
        completedChunks = done;
        referenceProcessingTime = processingTime;
        remainingAtReference = 0.0;
        return 0.0;
    }
    const auto countedDown = [&]() -> double {
        const double since = processingTime - referenceProcessingTime;
        const double decayed = since >= 0 ? *remainingAtReference - since : *remainingAtReference;
        // NaN fails the comparison and counts as 0 too.
        return decayed > 0 ? decayed : 0.0;
    };
    // No new chunk: 30 s estimated at 10 s reads 26 s at 14 s, and the reference stays. A new run
    // needs a default state, or its low counts would end here.
    if (done <= completedChunks) {
        if (!remainingAtReference)
            return std::nullopt;
        return countedDown();
    }
    const double proportional = processingTime / static_cast<double>(done) * static_cast<double>(total - done);
    double estimate = proportional;
    if (remainingAtReference) {
        const double decayed = countedDown();
        // With 1 of 5 chunks at 10 s the estimate is 40. With 2 at 30 s the projection is 45, the
        // count-down 20 and the blend 28.75, so the cap gives 21.
        estimate = std::min(kProportionalWeight * proportional + kCountdownWeight * decayed,
                            decayed + kMaximumRisePerReport);
    }
    if (!(estimate > 0))
        estimate = 0;
    completedChunks = done;
    referenceProcessingTime = processingTime;
    remainingAtReference = estimate;
    return estimate;
}

namespace {

struct NavigationItemFacts {
    NavigationItem item;
    const char16_t* rawValue;
    LocalizedText title;
    const char16_t* icon;
};

// The raw value is also the title's key, whatever the strings table gives
// the title ("Shortcuts" holds voice typing and the keyboard shortcuts).
constexpr NavigationItemFacts kNavigationItems[] = {
    {NavigationItem::home, u"Home", {"NavigationItem", "Home", "Home navigation item"}, u"house"},
    {NavigationItem::vocabulary, u"Vocabulary", {"NavigationItem", "Vocabulary", "Vocabulary navigation item"},
     u"book.closed"},
    {NavigationItem::shortcuts, u"Shortcuts", {"NavigationItem", "Shortcuts", "Voice Typing navigation item"},
     u"character.cursor.ibeam"},
    {NavigationItem::ai, u"AI", {"NavigationItem", "AI", "AI navigation item"}, u"sparkles"},
    {NavigationItem::settings, u"Settings", {"NavigationItem", "Settings", "Settings navigation item"},
     u"gearshape"},
};

const NavigationItemFacts& facts(NavigationItem item) {
    // Row n of the table must describe enumerator n, so a new destination needs its row at the
    // same place.
    return kNavigationItems[static_cast<std::size_t>(item)];
}

} // namespace

QString navigationItemRawValue(NavigationItem item) {
    return QString::fromUtf16(facts(item).rawValue);
}

std::optional<NavigationItem> navigationItemFromRawValue(QStringView raw) {
    for (const NavigationItemFacts& entry : kNavigationItems) {
        if (raw == QStringView(entry.rawValue))
            return entry.item;
    }
    return std::nullopt;
}

const std::vector<NavigationItem>& allNavigationItems() {
    // Built on the first call and kept, so the reference stays valid. A new destination has to be
    // added here as well as to the table.
    static const std::vector<NavigationItem> items{NavigationItem::home, NavigationItem::vocabulary,
                                                   NavigationItem::shortcuts, NavigationItem::ai,
                                                   NavigationItem::settings};
    return items;
}

QString navigationItemTitle(NavigationItem item) {
    return facts(item).title.text();
}

QString navigationItemIcon(NavigationItem item) {
    return QString::fromUtf16(facts(item).icon);
}

bool navigationItemIsBeta(NavigationItem item) {
    return item == NavigationItem::ai;
}
