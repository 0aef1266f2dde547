/*
 * Keeps a bounded history of speech model states per locale and renders it as report lines.
 * record() takes in a capability snapshot and notes it only when the locale's state differs from
 * the last one known; recordBypass() adds free-text events beside it. Chains, transitions and
 * bypass events are each cut to their own limit, oldest first. historyReportLines() works only on
 * the collections passed to it.
 */
#include "recognition/applespeech/AppleSpeechAssetStateHistory.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

template <typename List>
void keepNewest(List& list, qsizetype limit) {
    // Entries are appended at the end, so the oldest are at the front: with 5 entries and a limit
    // of 3, the first 2 go.
    if (list.size() > limit)
        list.remove(0, list.size() - limit);
}

} // namespace

QString appleSpeechHistoryTimestamp(double secondsSince1970) {
    // Rounds down on both sides of 1970, where a plain cast would round toward zero: 1.9 gives 1,
    // -0.5 gives -1.
    const auto seconds = static_cast<qint64>(std::floor(secondsSince1970));
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate);
}

std::optional<AppleSpeechAssetStateHistory::Transition>
AppleSpeechAssetStateHistory::record(const AppleSpeechCapabilitySnapshot& snapshot, double nowSeconds) {
    // Such a snapshot leaves the last known state alone, so installed, unknown, installed counts
    // as no change.
    if (snapshot.assetState == AppleSpeechAssetState::unknown || !snapshot.resolvedLocaleIdentifier)
        return std::nullopt;
    const QString& locale = *snapshot.resolvedLocaleIdentifier;
    // record() only ever adds to this set: a locale stays in it after its model is gone.
    if (snapshot.assetState == AppleSpeechAssetState::installed)
        everInstalledLocales.insert(locale);

    std::optional<AppleSpeechAssetState> previous;
    if (const auto known = lastKnownState.constFind(locale); known != lastKnownState.cend()) {
        if (*known == snapshot.assetState)
            return std::nullopt;
        // Copied before the insert below overwrites the entry. For a locale not seen before,
        // previous stays empty.
        previous = *known;
    }
    lastKnownState.insert(locale, snapshot.assetState);

    // operator[] makes an empty chain for a new locale.
    QList<AppleSpeechAssetState>& chain = chains[locale];
    chain.append(snapshot.assetState);
    keepNewest(chain, kMaxChainLength);

    // The caller gets this local value, not a reference into the list, which later trimming could
    // invalidate.
    Transition transition{nowSeconds, locale, previous, snapshot.assetState};
    transitions.append(transition);
    keepNewest(transitions, kMaxTransitions);
    return transition;
}

void AppleSpeechAssetStateHistory::recordBypass(const QString& text, double nowSeconds) {
    bypassEvents.append(u"at="_s + appleSpeechHistoryTimestamp(nowSeconds) + u' ' + text);
    keepNewest(bypassEvents, kMaxBypassEvents);
}

QStringList historyReportLines(const QHash<QString, QList<AppleSpeechAssetState>>& chains,
                               const QList<AppleSpeechAssetStateHistory::Transition>& transitions,
                               const QStringList& bypassEvents) {
    QStringList lines{
        u"System speech model state history (this launch; the PocketSphinx model per locale; no audio or text):"_s};
    // Bypass events may exist without any chain; they then follow this line.
    if (chains.isEmpty())
        lines.append(u"none observed"_s);
    for (const QString& event : bypassEvents)
        lines.append(u"status_bypass "_s + event);
    // record() adds to chains and transitions together, so a history it filled has no transitions
    // to list here either.
    if (chains.isEmpty())
        return lines;

    // QHash has no fixed key order; sorting keeps the report's order the same from one run to the
    // next.
    QStringList locales = chains.keys();
    std::sort(locales.begin(), locales.end());
    for (const QString& locale : locales) {
        QStringList names;
        for (const AppleSpeechAssetState state : chains.value(locale))
            names.append(appleSpeechAssetStateShortName(state));
        lines.append(locale + u": "_s + names.join(u"\u2192"_s));
    }
    // Listed in the order recorded, across all locales; a locale's first entry has no earlier
    // state and shows first_seen instead.
    for (const AppleSpeechAssetStateHistory::Transition& transition : transitions) {
        const QString from = transition.from ? appleSpeechAssetStateShortName(*transition.from) : u"first_seen"_s;
        lines.append(u"at="_s + appleSpeechHistoryTimestamp(transition.at) + u" locale="_s + transition.locale + u' ' +
                     from + u"\u2192"_s + appleSpeechAssetStateShortName(transition.to));
    }
    return lines;
}
