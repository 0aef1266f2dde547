/*
 * Removes from the microphone's segments the text that repeats what the remote side said at about
 * the same time. suppress() sorts the qualifying segments of both sides, turns their text into
 * token ids, gathers the remote segments near each microphone segment and cuts the latter into
 * units. Each unit is first judged alone, then short weak matches are reconsidered together with
 * removed neighbours, and the list is rebuilt from the units that stay. Token ids compare only
 * within one memo's vocabulary. Of the two apply() methods one runs this and logs the outcome, the
 * other passes the segments through.
 */
#include "meeting/pipeline/MeetingEchoSuppression.h"

#include "core/CharacterClasses.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "meeting/store/MeetingStoredDates.h"
#include "meeting/store/MeetingWordTiming.h"
#include "platform/settings/SettingsStore.h"
#include "text/TextCharacters.h"
#include "text/TranscriptCleanup.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace meeting_echo_suppression {

using Suppression = MeetingEchoSuppression;

// Both caches of a memo are emptied whole once they pass this many entries.
constexpr qsizetype kMaximumCacheEntries = 20'000;
// Remote speech within this many seconds of a microphone segment is its context.
constexpr double kContextSeconds = 3.0;
// Segments longer than this get one coarse time for all their words.
constexpr double kFineEstimateSeconds = 12.0;
// Only units of at least this many effective words can be removed on their own match; shorter ones
// need a removed neighbour.
constexpr double kStrongUnitWords = 6.0;
// From here up a unit may miss a word and still match weakly with its neighbours; below it the
// exact tier applies.
constexpr double kLenientUnitWords = 3.0;
// A context run stops growing once it holds more tokens than this.
constexpr qsizetype kContextRunTokens = 39;

// Orders by content, not by place in the input: start first, remote before microphone on a tie,
// then the earlier end, then the id. The sweep in findRemoteContext() relies on the ascending
// starts.
bool canonicallyBefore(const TranscriptSegment& a, const TranscriptSegment& b) {
    if (a.startTime != b.startTime)
        return a.startTime < b.startTime;
    if (a.speaker.isMe() != b.speaker.isMe())
        return !a.speaker.isMe();
    if (a.endTime != b.endTime)
        return a.endTime < b.endTime;
    // Hexadecimal digits sort alike in either case.
    return a.id.toString(QUuid::WithoutBraces) < b.id.toString(QUuid::WithoutBraces);
}

// Segments that fail here take no part in the comparison on either side and reach the output
// unchanged.
bool qualifies(const QString& text) {
    const QStringView trimmed = trimmedWhitespace(text);
    return !trimmed.isEmpty() && trimmed != u"(silence)" && containsAnyLetter(trimmed);
}

// Spreads the tokens evenly over the segment: with 4 tokens from 10 s to 18 s, token 2 is placed
// at 14 s. An end before the start counts as no duration. The result of a long segment is marked
// as not fine, which lifts the upper bound in passesDirection().
Suppression::EstimatedTime estimatedTime(const TranscriptSegment& segment, qsizetype tokenIndex,
                                         qsizetype tokenCount) {
    const double duration = std::max(0.0, segment.endTime - segment.startTime);
    if (duration > kFineEstimateSeconds)
        return {segment.startTime, false};
    return {segment.startTime + duration * double(tokenIndex) / double(tokenCount), true};
}

// An echo trails the words it repeats: it may come at most 0.6 s before
// them (the two tracks' clocks are not exact) and, where both times are
// known well, at most 2 s after them.
bool passesDirection(const Suppression::EstimatedTime& unit, const Suppression::EstimatedTime& remote) {
    // With the remote words at 10 s and both times fine, a unit from 9.4 s to 12 s passes. If
    // either time is coarse, only the lower bound holds.
    return unit.seconds >= remote.seconds - 0.6 && !(unit.isFine && remote.isFine && unit.seconds > remote.seconds + 2);
}

// The remote tokens a set of microphone segments is compared with.
struct Haystack {
    // Runs parallel to `times`: the index of a matched remote token also finds its estimated time.
    Suppression::TokenIDs ids;
    QList<Suppression::EstimatedTime> times;
    QList<QUuid> segments;
};

// The state of one run: the qualifying segments in canonical order and
// what is known about each.
struct Run {
    // Held by reference, so the caller's list must outlive the run.
    const QList<TranscriptSegment>& input;
    // The memo's, which this run fills.
    QHash<Suppression::AlignmentKey, std::optional<Suppression::Alignment>>& alignments;
    // These two lists hold indices into `input`. Elsewhere `k` is a position in `remote` and `m` a
    // position in `microphone`, not an index into the input itself.
    std::vector<qsizetype> remote;
    std::vector<qsizetype> microphone;
    // Parallel to `remote`.
    std::vector<Suppression::TokenizedSegment> remoteTokens;
    // Parallel to `microphone`: for each segment the positions in `remote` of its context,
    // ascending.
    std::vector<std::vector<qsizetype>> context;

    const TranscriptSegment& remoteAt(qsizetype k) const { return input[remote[std::size_t(k)]]; }
    const TranscriptSegment& microphoneAt(qsizetype m) const { return input[microphone[std::size_t(m)]]; }
};

// For each microphone segment the remote ones within the context window,
// in one sweep: microphone segments come by start, so the cursor past remote
// segments that all ended too early never moves back.
void findRemoteContext(Run& run) {
    const qsizetype remoteCount = qsizetype(run.remote.size());
    std::vector<double> endSoFar(static_cast<std::size_t>(remoteCount));
    // Sorting by start says nothing about ends, so the sweep needs the latest end up to each
    // position. With remote segments 0 to 60 s and 5 to 6 s the values are 60 and 60, and the
    // cursor does not run past the long segment while it still matters.
    double latest = -std::numeric_limits<double>::infinity();
    for (qsizetype k = 0; k < remoteCount; ++k) {
        latest = std::max(latest, run.remoteAt(k).endTime);
        endSoFar[std::size_t(k)] = latest;
    }
    std::vector<double> starts(static_cast<std::size_t>(remoteCount));
    for (qsizetype k = 0; k < remoteCount; ++k)
        starts[std::size_t(k)] = run.remoteAt(k).startTime;

    run.context.assign(run.microphone.size(), {});
    qsizetype cursor = 0;
    for (std::size_t m = 0; m < run.microphone.size(); ++m) {
        const TranscriptSegment& segment = run.microphoneAt(qsizetype(m));
        const double from = segment.startTime - kContextSeconds;
        const double to = segment.endTime + kContextSeconds;
        // Later microphone segments start no earlier, so `from` never falls and whatever is passed
        // here stays out of reach for them too.
        while (cursor < remoteCount && endSoFar[std::size_t(cursor)] < from)
            ++cursor;
        // The first remote segment that starts after `to`; one that starts exactly at `to` still
        // belongs to the context.
        const qsizetype beyond =
            qsizetype(std::upper_bound(starts.cbegin() + cursor, starts.cend(), to) - starts.cbegin());
        // The running maximum only vouches for some segment up to here, so each end is checked
        // again. For a microphone segment from 30 to 32 s, the remote one from 0 to 60 s is taken
        // and the one from 5 to 6 s is not.
        for (qsizetype k = cursor; k < beyond; ++k)
            if (run.remoteAt(k).endTime >= from)
                run.context[m].push_back(k);
    }
}

Haystack haystackOf(const Run& run, const std::vector<qsizetype>& microphoneSegments) {
    std::vector<qsizetype> remote;
    for (const qsizetype m : microphoneSegments)
        remote.insert(remote.end(), run.context[std::size_t(m)].cbegin(), run.context[std::size_t(m)].cend());
    // Neighbouring microphone segments share context. Without removing duplicates the same remote
    // words would stand in the haystack twice, and remoteTokenTime() would count differently.
    std::sort(remote.begin(), remote.end());
    remote.erase(std::unique(remote.begin(), remote.end()), remote.end());

    Haystack haystack;
    for (const qsizetype k : remote) {
        const TranscriptSegment& segment = run.remoteAt(k);
        const Suppression::TokenIDs& ids = run.remoteTokens[std::size_t(k)].ids;
        haystack.ids.append(ids);
        for (qsizetype i = 0; i < ids.size(); ++i)
            haystack.times.append(estimatedTime(segment, i, ids.size()));
        haystack.segments.append(segment.id);
    }
    return haystack;
}

// The time of token `index` of the haystack built from `context` (sorted,
// distinct), found without building it: the haystack is the context
// segments' tokens laid end to end.
std::optional<Suppression::EstimatedTime> remoteTokenTime(const Run& run, const std::vector<qsizetype>& context,
                                                          qsizetype index) {
    // With segments of 4 and 6 tokens, index 5 becomes index 1 of the second. Segments without
    // tokens are passed over, so the estimate never divides by zero.
    for (const qsizetype k : context) {
        const qsizetype count = run.remoteTokens[std::size_t(k)].ids.size();
        if (index < count)
            return estimatedTime(run.remoteAt(k), index, count);
        index -= count;
    }
    return std::nullopt;
}

qsizetype matchedCount(const QList<bool>& matched) {
    return std::count(matched.cbegin(), matched.cend(), true);
}

bool isRemoved(Suppression::Verdict verdict) {
    return verdict == Suppression::Verdict::strongEcho || verdict == Suppression::Verdict::contextEcho;
}

// `units` and `verdicts` are parallel. `strongRatios` has one entry per strong echo only and feeds
// the statistics.
struct Judgement {
    std::vector<Suppression::Unit> units;
    std::vector<Suppression::Verdict> verdicts;
    std::vector<double> strongRatios;
};

// Gives each unit its first verdict against the remote context of its own segment. A long unit
// that matches strongly and in the right direction is removed; another match may become weak,
// which keeps the text for now but lets promoteByContext() look at it again.
void judgeOnOwn(Run& run, Judgement& judgement, Suppression::Stats& stats) {
    QHash<Suppression::AlignmentKey, std::optional<Suppression::Alignment>>& cache = run.alignments;
    for (std::size_t j = 0; j < judgement.units.size(); ++j) {
        const Suppression::Unit& unit = judgement.units[j];
        const std::vector<qsizetype>& context = run.context[std::size_t(unit.orderIndex)];
        // Nothing remote was said nearby, so the unit stays kept.
        if (context.empty())
            continue;
        // The key names the remote segments by id, not by their words. That holds only because
        // Memo::tokenize() empties the alignments when a known segment's text changes.
        Suppression::AlignmentKey key{unit.tokenIDs, {}};
        key.haystack.reserve(qsizetype(context.size()));
        for (const qsizetype k : context)
            key.haystack.append(run.remoteAt(k).id);

        // A miss is cached as well: an empty entry means that the precheck or the alignment found
        // nothing, and the work is not repeated.
        std::optional<Suppression::Alignment> alignment;
        const auto cached = cache.constFind(key);
        if (cached != cache.cend()) {
            alignment = *cached;
        } else {
            if (cache.size() > kMaximumCacheEntries)
                cache.clear();
            // The haystack is built only on a cache miss; on a hit the ids in the key are enough.
            const Haystack haystack = haystackOf(run, {unit.orderIndex});
            if (Suppression::passesPrecheck(unit.tokenIDs, haystack.ids))
                alignment = Suppression::align(unit.tokenIDs, haystack.ids);
            cache.insert(key, alignment);
        }
        if (!alignment)
            continue;

        const double ratio = double(matchedCount(alignment->matched)) / double(unit.tokenIDs.size());
        if (unit.effectiveWords >= kStrongUnitWords) {
            if (Suppression::isStrongMatch(*alignment)) {
                // A cached alignment comes without its haystack, so the remote time is worked out
                // from the context instead.
                const std::optional<Suppression::EstimatedTime> remoteTime =
                    alignment->remoteStart ? remoteTokenTime(run, context, *alignment->remoteStart) : std::nullopt;
                if (remoteTime && passesDirection(unit.time, *remoteTime)) {
                    judgement.verdicts[j] = Suppression::Verdict::strongEcho;
                    judgement.strongRatios.push_back(ratio);
                } else {
                    ++stats.directionRejectedUnits;
                }
                // This also skips the weak test: a long unit that matches strongly but at the
                // wrong time stays kept and cannot be promoted by its neighbours later.
                continue;
            }
            // Counted for the statistics only; the unit still goes through the weak test below.
            if (ratio >= 0.6)
                ++stats.nearMissUnits;
        }
        // A long unit without a strong match uses the lenient tier as well.
        const Suppression::Tier tier = unit.effectiveWords >= kLenientUnitWords ? Suppression::Tier::lenient
                                                                                : Suppression::Tier::exact;
        if (Suppression::isWeakMatch(*alignment, tier))
            judgement.verdicts[j] = Suppression::Verdict::weakMatch;
    }
}

// Whether unit `next` continues a context run from unit `previous`: the same
// microphone segment, or the adjacent one with at most 3 s between them.
bool continuesRun(const Run& run, const Suppression::Unit& previous, const Suppression::Unit& next) {
    if (next.orderIndex == previous.orderIndex)
        return true;
    // Adjacent means next to each other among the qualifying microphone segments in canonical
    // order. If one ends at 20 s, a next start at 22.5 s continues the run and one at 24 s ends
    // it; overlapping segments give a negative gap and pass.
    if (std::abs(next.orderIndex - previous.orderIndex) != 1)
        return false;
    // The walk goes both ways, so `next` may be the earlier of the two.
    const qsizetype earlier = std::min(next.orderIndex, previous.orderIndex);
    const qsizetype later = std::max(next.orderIndex, previous.orderIndex);
    return run.microphoneAt(later).startTime - run.microphoneAt(earlier).endTime <= kContextSeconds;
}

// A short unit that matches remote text is echo only when the removed echo
// beside it, taken together with it, still repeats the remote side strongly.
bool promotesByContext(const Run& run, const Judgement& judgement, qsizetype j, qsizetype direction) {
    const qsizetype unitCount = qsizetype(judgement.units.size());
    const Suppression::Unit& unit = judgement.units[std::size_t(j)];
    std::vector<qsizetype> taken;
    qsizetype total = unit.tokenIDs.size();
    qsizetype previous = j;
    // Collects the unbroken row of removed units beside unit `j`, going outward; the first unit
    // that was not removed ends it.
    for (qsizetype r = j + direction; r >= 0 && r < unitCount; r += direction) {
        if (!isRemoved(judgement.verdicts[std::size_t(r)]) ||
            !continuesRun(run, judgement.units[std::size_t(previous)], judgement.units[std::size_t(r)]))
            break;
        taken.push_back(r);
        total += judgement.units[std::size_t(r)].tokenIDs.size();
        // The limit is tested after the unit was added, so the one that crosses it still counts: 5
        // own tokens and neighbours of 20 and 20 stop at 45 with both taken.
        if (total > kContextRunTokens)
            break;
        previous = r;
    }
    if (taken.empty())
        return false;

    // `taken` runs outward from `j`, but the tokens must be aligned in spoken order. Walking back
    // from unit 5 gives 4, 3, which becomes 3, 4, 5.
    std::vector<qsizetype> members;
    if (direction < 0) {
        members.assign(taken.rbegin(), taken.rend());
        members.push_back(j);
    } else {
        members.push_back(j);
        members.insert(members.end(), taken.cbegin(), taken.cend());
    }
    Suppression::TokenIDs tokens;
    std::vector<qsizetype> segments;
    for (const qsizetype member : members) {
        tokens.append(judgement.units[std::size_t(member)].tokenIDs);
        segments.push_back(judgement.units[std::size_t(member)].orderIndex);
    }
    // The members may repeat a segment or share context; haystackOf() lays each remote segment in
    // once.
    const Haystack haystack = haystackOf(run, segments);
    const std::optional<Suppression::Alignment> alignment = Suppression::align(tokens, haystack.ids);
    if (!alignment || !Suppression::isStrongMatch(*alignment))
        return false;
    if (!alignment->remoteStart || *alignment->remoteStart >= haystack.times.size())
        return false;
    // The run is timed as a whole, from its earliest unit against the remote word where the match
    // begins.
    const Suppression::Unit& first = judgement.units[std::size_t(members.front())];
    if (!passesDirection(first.time, haystack.times[*alignment->remoteStart]))
        return false;
    const qsizetype n = unit.tokenIDs.size();
    // `matched` is parallel to `tokens`, and the unit's own part lies at the end when the
    // neighbours came before it, else at the start. In a run of 40 tokens with 4 of its own, that
    // is 36 to 39 or 0 to 3.
    const qsizetype from = direction < 0 ? alignment->matched.size() - n : 0;
    const qsizetype own = std::count(alignment->matched.cbegin() + from, alignment->matched.cbegin() + from + n, true);
    // Long neighbours could make the run strong by themselves, so the unit's own tokens must match
    // too: one may be missing from 3 effective words up, none below that.
    return unit.effectiveWords >= kLenientUnitWords ? own >= n - 1 : own == n;
}

void promoteByContext(const Run& run, Judgement& judgement) {
    // A promoted unit counts as removed and can carry the next one. In the order weak, weak,
    // strong the first pass promotes only the middle unit, and the first one needs another pass.
    // It ends because a verdict only ever moves from weak to context echo.
    bool changed = true;
    while (changed) {
        changed = false;
        for (qsizetype j = 0; j < qsizetype(judgement.units.size()); ++j) {
            if (judgement.verdicts[std::size_t(j)] != Suppression::Verdict::weakMatch)
                continue;
            if (promotesByContext(run, judgement, j, -1) || promotesByContext(run, judgement, j, +1)) {
                judgement.verdicts[std::size_t(j)] = Suppression::Verdict::contextEcho;
                changed = true;
            }
        }
    }
}

// The vocabulary's ids are 32-bit: a memo that could run out during this
// run starts over, so that two token texts never share an id.
void makeRoomInVocabulary(Suppression::Memo& memo, const QList<TranscriptSegment>& segments) {
    // Counts one token per UTF-16 unit as the upper bound, in 64 bits so that the sum does not
    // wrap at the limit it is tested against.
    qint64 mostNewTokens = 0;
    for (const TranscriptSegment& segment : segments)
        mostNewTokens += segment.text.size();
    if (qint64(memo.vocabulary().ids.size()) + mostNewTokens <= qint64(std::numeric_limits<qint32>::max()))
        return;
    // The whole memo goes, not just the vocabulary: cached tokens and alignments hold the old ids,
    // which would soon stand for other words.
    memo = Suppression::Memo();
}

} // namespace meeting_echo_suppression

// The second hash starts from the first, so both parts count, and so does the order within each.
size_t qHash(const MeetingEchoSuppression::AlignmentKey& key, size_t seed) {
    seed = qHashRange(key.unit.cbegin(), key.unit.cend(), seed);
    return qHashRange(key.haystack.cbegin(), key.haystack.cend(), seed);
}

MeetingEchoSuppression::TokenizedSegment MeetingEchoSuppression::Memo::tokenize(const TranscriptSegment& segment) {
    // The id alone is not enough, since a segment may come back with edited text.
    const auto cached = m_tokenCache.constFind(segment.id);
    if (cached != m_tokenCache.cend() && cached->text == segment.text)
        return *cached;
    // Both caches go together. With the tokens gone, a later change of text would go unnoticed
    // below, and alignments made with the old words would still be found.
    if (m_tokenCache.size() > meeting_echo_suppression::kMaximumCacheEntries) {
        m_tokenCache.clear();
        m_alignmentCache.clear();
    }
    TokenizedSegment tokenized{segment.text, MeetingEchoSuppression::tokenize(segment.text), {}};
    tokenized.ids.reserve(tokenized.tokens.size());
    for (const Token& token : tokenized.tokens) {
        // Entries are never taken out singly, so the current size is an unused id: the first token
        // gets 0, the next new one 1.
        auto entry = m_vocabulary.ids.find(token.value);
        if (entry == m_vocabulary.ids.end())
            entry = m_vocabulary.ids.insert(token.value, TokenID(m_vocabulary.ids.size()));
        tokenized.ids.append(*entry);
    }
    // Alignments cached against the old text of this segment no longer hold.
    if (m_tokenCache.contains(segment.id))
        m_alignmentCache.clear();
    m_tokenCache.insert(segment.id, tokenized);
    return tokenized;
}

bool MeetingEchoSuppression::isSubstantiveText(const QString& text) {
    return !text.isEmpty() && text != u"(silence)" && !isTextWithoutLetters(text);
}

MeetingEchoSuppression::Result MeetingEchoSuppression::suppress(const QList<TranscriptSegment>& segments,
                                                                Memo* memo) {
    using namespace meeting_echo_suppression;
    // Without a caller's memo the caches last for this run only; with one, unchanged segments keep
    // their tokens and alignments from run to run.
    Memo ownMemo;
    Memo& usedMemo = memo ? *memo : ownMemo;
    // Has to come before the first tokenize(), because all ids of one run must stem from the same
    // vocabulary.
    makeRoomInVocabulary(usedMemo, segments);

    // The result starts as the unchanged input, which is what both early returns below hand back.
    Result result{segments, {}, {}};
    Run run{segments, usedMemo.m_alignmentCache, {}, {}, {}, {}};
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (!qualifies(segments[i].text))
            continue;
        (segments[i].speaker.isMe() ? run.microphone : run.remote).push_back(i);
    }
    const auto byCanonicalOrder = [&segments](qsizetype a, qsizetype b) {
        return canonicallyBefore(segments[a], segments[b]);
    };
    // The input order decides only between segments that tie on everything, id included.
    std::stable_sort(run.remote.begin(), run.remote.end(), byCanonicalOrder);
    std::stable_sort(run.microphone.begin(), run.microphone.end(), byCanonicalOrder);
    result.stats.micSegments = qint64(run.microphone.size());
    if (run.remote.empty() || run.microphone.empty())
        return result;

    // The run keeps its own copies, so a token cache emptied halfway through does not take them
    // away.
    run.remoteTokens.reserve(run.remote.size());
    for (const qsizetype i : run.remote)
        run.remoteTokens.push_back(usedMemo.tokenize(segments[i]));
    findRemoteContext(run);

    Judgement judgement;
    std::vector<TokenizedSegment> microphoneTokens;
    // For each microphone segment the positions of its units in judgement.units, used to put the
    // text together again.
    std::vector<std::vector<qsizetype>> unitsOfSegment(run.microphone.size());
    microphoneTokens.reserve(run.microphone.size());
    for (std::size_t m = 0; m < run.microphone.size(); ++m) {
        const TranscriptSegment& segment = run.microphoneAt(qsizetype(m));
        microphoneTokens.push_back(usedMemo.tokenize(segment));
        const TokenizedSegment& tokenized = microphoneTokens.back();
        if (!run.context[m].empty())
            ++result.stats.micSegmentsWithRemoteContext;
        // Units are appended segment by segment in canonical order, so index j - 1 or j + 1 is the
        // spoken neighbour that promotesByContext() walks to.
        for (const UnitSpan& span : unitSpans(tokenized.text, tokenized.tokens)) {
            const Range tokens = span.tokenRange;
            unitsOfSegment[m].push_back(qsizetype(judgement.units.size()));
            // The unit carries the estimated time of its first token, placed within the whole
            // segment's tokens.
            judgement.units.push_back(Unit{qsizetype(m), tokenized.ids.mid(tokens.start, tokens.end - tokens.start),
                                           span.effectiveWords, span.span,
                                           estimatedTime(segment, tokens.start, tokenized.tokens.size())});
        }
    }
    result.stats.micUnits = qint64(judgement.units.size());
    judgement.verdicts.assign(judgement.units.size(), Verdict::kept);

    // Comes first because promotion starts from the strong echoes found here.
    judgeOnOwn(run, judgement, result.stats);
    promoteByContext(run, judgement);

    bool anyRemoved = false;
    for (std::size_t j = 0; j < judgement.units.size(); ++j) {
        switch (judgement.verdicts[j]) {
        case Verdict::strongEcho:
            ++result.stats.droppedStrongUnits;
            anyRemoved = true;
            break;
        case Verdict::contextEcho:
            ++result.stats.droppedContextUnits;
            anyRemoved = true;
            break;
        case Verdict::weakMatch:
            // Weak matches that found no removed neighbour: their text stays. Long ones are not
            // counted as protected.
            if (judgement.units[j].effectiveWords < kStrongUnitWords)
                ++result.stats.protectedWeakMatches;
            break;
        case Verdict::kept:
            break;
        }
    }
    // The minimum of an empty list must not be read and its mean would divide by zero. Units
    // removed by context have no ratio here.
    if (!judgement.strongRatios.empty()) {
        result.stats.droppedMatchedRatioMin =
            *std::min_element(judgement.strongRatios.cbegin(), judgement.strongRatios.cend());
        result.stats.droppedMatchedRatioMean =
            std::accumulate(judgement.strongRatios.cbegin(), judgement.strongRatios.cend(), 0.0) /
            double(judgement.strongRatios.size());
    }
    if (!anyRemoved)
        return result;

    // What is left of each microphone segment that lost text; none: dropped.
    QHash<QUuid, std::optional<QString>> remaining;
    for (std::size_t m = 0; m < run.microphone.size(); ++m) {
        const TranscriptSegment& segment = run.microphoneAt(qsizetype(m));
        const QString& text = microphoneTokens[m].text;
        QList<QString> removedText;
        QString keptText;
        // Kept pieces are joined exactly as their spans hold them, with no separator added; only
        // the ends are trimmed afterwards.
        for (const qsizetype j : unitsOfSegment[m]) {
            const Range span = judgement.units[std::size_t(j)].span;
            const QStringView piece = QStringView(text).mid(span.start, span.end - span.start);
            if (isRemoved(judgement.verdicts[std::size_t(j)]))
                removedText.append(trimmedWhitespace(piece).toString());
            else
                keptText += piece;
        }
        if (removedText.isEmpty())
            continue;
        // Keeps the full original text and times beside the removed pieces, so the record shows
        // what the segment said before.
        MeetingSuppressedEchoSegment suppressed{segment.id, segment.startTime, segment.endTime, segment.text,
                                                removedText, std::nullopt};
        // The sentences are recorded only if they still agree with the segment's text and times;
        // the end passed on is never before the start.
        if (segment.sentences &&
            MeetingWordTimingAligner::sentencesMatch(*segment.sentences, segment.text, segment.startTime,
                                                     std::max(segment.startTime, segment.endTime), false))
            suppressed.originalSentences = segment.sentences;
        result.suppressed.append(std::move(suppressed));
        const QString left = trimmedWhitespace(keptText).toString();
        // When the rest is not substantive, for example empty, the whole segment goes rather than
        // leaving a blank one.
        if (isSubstantiveText(left)) {
            ++result.stats.trimmedSegments;
            remaining.insert(segment.id, left);
        } else {
            ++result.stats.droppedSegments;
            remaining.insert(segment.id, std::nullopt);
        }
    }

    QList<TranscriptSegment> output;
    output.reserve(segments.size());
    // Walks the input rather than the sorted lists, so the caller's order survives.
    for (const TranscriptSegment& segment : segments) {
        // Remote segments are not looked up at all, so they pass through whatever their id.
        const auto decided = segment.speaker.isMe() ? remaining.constFind(segment.id) : remaining.cend();
        if (decided == remaining.cend()) {
            output.append(segment);
            continue;
        }
        // Found but empty means dropped, whereas a segment not found above lost nothing.
        if (!*decided)
            continue;
        // Id, speaker and times stay as they were, even if the removed words stood at the start or
        // end.
        TranscriptSegment trimmed = segment;
        trimmed.text = **decided;
        // The old sentences cover the removed words too, so they are fitted to the shorter text.
        trimmed.sentences = segment.sentences ? MeetingWordTimingAligner::refitSentences(segment.sentences, trimmed.text)
                                              : std::nullopt;
        output.append(std::move(trimmed));
    }
    result.segments = std::move(output);
    return result;
}

TextMatchingMeetingEchoSuppression::TextMatchingMeetingEchoSuppression(const SettingsStore& defaults,
                                                                       const Clock& clock)
    : m_defaults(defaults), m_clock(clock) {}

MeetingEchoSuppressionOutcome TextMatchingMeetingEchoSuppression::apply(const QList<TranscriptSegment>& segments,
                                                                        MeetingEchoSuppressionPass pass) {
    const bool disabled = kDisabledSetting.read(m_defaults);
    // Runs even when disabled, so that the log line and the receipt can tell what would have been
    // removed. No memo is passed, so each call starts afresh.
    Result result = suppress(segments, nullptr);
    const QDateTime now = meetingDateAt(m_clock.nowSeconds());

    MeetingEchoSuppressionOutcome outcome;
    outcome.receipt.pass = pass;
    outcome.receipt.disabledByDefaults = disabled;
    outcome.receipt.stats = result.stats;
    outcome.receipt.recordedAt = now;
    if (disabled) {
        logLine(u"MeetingEchoSuppression", u"pass="_s + rawText(pass) + u" DISABLED by defaults key "_s +
                                               kDisabledSetting.name + u" — would have: "_s + result.stats.logSummary());
        // The caller gets its segments back unchanged and no record is set, as nothing was
        // removed.
        outcome.segments = segments;
        return outcome;
    }
    // The summary is logged before the segments and the suppressed list are moved out of `result`.
    logLine(u"MeetingEchoSuppression", u"pass="_s + rawText(pass) + u" "_s + result.stats.logSummary());
    outcome.segments = std::move(result.segments);
    outcome.record = MeetingEchoSuppressionRecord{pass, now, std::move(result.suppressed)};
    return outcome;
}

NullMeetingEchoSuppression::NullMeetingEchoSuppression(const SettingsStore& defaults, const Clock& clock)
    : m_defaults(defaults), m_clock(clock) {}

MeetingEchoSuppressionOutcome NullMeetingEchoSuppression::apply(const QList<TranscriptSegment>& segments,
                                                                MeetingEchoSuppressionPass pass) {
    const QString& key = kDisabledSetting.name;
    MeetingEchoSuppressionOutcome outcome;
    // No comparison takes place: the receipt's statistics keep their initial values and no record
    // is set.
    outcome.segments = segments;
    outcome.receipt.pass = pass;
    outcome.receipt.disabledByDefaults = kDisabledSetting.read(m_defaults);
    outcome.receipt.recordedAt = meetingDateAt(m_clock.nowSeconds());
    const QString stats = describeEchoSuppressionStats(outcome.receipt.stats);
    // The setting changes only the log line and the flag in the receipt; the segments are the same
    // either way.
    if (outcome.receipt.disabledByDefaults)
        logLine(u"MeetingEchoSuppression",
                u"pass="_s + rawText(pass) + u" DISABLED by defaults key "_s + key + u" — would have: "_s + stats);
    else
        logLine(u"MeetingEchoSuppression", u"pass="_s + rawText(pass) +
                                               u" not run: this build has no echo suppression; segments kept as they are"_s);
    return outcome;
}

QString describeEchoSuppressionStats(const MeetingEchoSuppressionStats& stats) {
    return stats.logSummary();
}
