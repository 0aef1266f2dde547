/*
 * Derives what a reader sees of speakers: numbers from the turns, labels from those numbers and
 * the user's names, blocks from the order of the pieces. The numbering is computed once and handed
 * to the label lookup, so labels agree only among callers that number the same turns. Nothing here
 * changes its input.
 */
#include "speakers/alignment/SpeakerLabels.h"

#include "speakers/alignment/SpeakerLabelTexts.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Sorts a copy by start time, then numbers each id when first met. Turns of B at 0 s, A at 3 s and
// B at 5 s give B 1 and A 2.
QHash<QString, int> speakerNumbering(const QList<SpeakerTurn>& turns) {
    QList<SpeakerTurn> sorted = turns;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SpeakerTurn& a, const SpeakerTurn& b) { return a.startTime < b.startTime; });
    QHash<QString, int> numbering;
    for (const SpeakerTurn& turn : std::as_const(sorted)) {
        if (turn.speakerId == kLocalUserSpeakerId || turn.speakerId == kUncertainRemoteSpeakerId ||
            numbering.contains(turn.speakerId))
            continue;
        // The size is read before the insertion, so numbers run without gaps; the two reserved ids
        // are skipped above and use none up.
        numbering.insert(turn.speakerId, static_cast<int>(numbering.size()) + 1);
    }
    return numbering;
}

QString speakerDisplayLabel(const std::optional<QString>& speakerId, const QHash<QString, int>& numbering,
                            const std::optional<QMap<QString, QString>>& speakerNames) {
    if (!speakerId)
        return kSpeakerUnknownLabel.text();
    // Names come before the built-in labels, so the user can also rename the local user and the
    // uncertain remote speech.
    if (speakerNames) {
        const auto name = speakerNames->constFind(*speakerId);
        if (name != speakerNames->cend() && !name->isEmpty())
            return *name;
    }
    if (*speakerId == kLocalUserSpeakerId)
        return kSpeakerMeLabel.text();
    if (*speakerId == kUncertainRemoteSpeakerId)
        return kSpeakerOthersLabel.text();
    return kSpeakerNumberedLabel.text().arg(numbering.value(*speakerId, 0));
}

QList<DiarizationManagerSpeakerBlock>
mergeAdjacentSpeakerBlocks(const QList<DiarizationManagerAlignedSegment>& pieces) {
    QList<DiarizationManagerSpeakerBlock> blocks;
    QList<DiarizationManagerAlignedSegment> group;
    // Needs a non-empty group, as it reads the first and last piece; both calls check that. The
    // block's id is its zero-based position, and its end is the last piece's end, not the latest
    // one in the group.
    const auto close = [&] {
        blocks.append(DiarizationManagerSpeakerBlock{blocks.size(), group.first().speakerId, group.first().startTime,
                                                     group.last().endTime, group});
        group.clear();
    };
    for (const DiarizationManagerAlignedSegment& piece : pieces) {
        if (!group.isEmpty() && piece.speakerId != group.last().speakerId)
            close();
        group.append(piece);
    }
    if (!group.isEmpty())
        close();
    return blocks;
}

QString formatClockDuration(double seconds) {
    // Converting a value outside the 64-bit range is undefined, so the
    // contract's finite, non-negative seconds are enforced here.
    const double truncated = std::isfinite(seconds) && seconds > 0 ? std::trunc(seconds) : 0.0;
    // The bound is 2^63, which a double holds exactly; the largest `qint64` would round up to it,
    // so the comparison must be strict.
    const qint64 n = truncated < 9223372036854775808.0 ? static_cast<qint64>(truncated)
                                                       : std::numeric_limits<qint64>::max();
    const qint64 minutes = (n % 3600) / 60;
    const qint64 secs = n % 60;
    // 65.9 s gives "1:05"; 3725 s gives 1 hour, 125 / 60 = 2 minutes and 5 seconds, so "1:02:05".
    if (n < 3600)
        return QString::asprintf("%lld:%02lld", static_cast<long long>(minutes), static_cast<long long>(secs));
    return QString::asprintf("%lld:%02lld:%02lld", static_cast<long long>(n / 3600), static_cast<long long>(minutes),
                             static_cast<long long>(secs));
}
