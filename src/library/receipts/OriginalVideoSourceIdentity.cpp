/*
 * Decides whether a video the user picks can stand in for one imported earlier, and stores the
 * facts that decision needs. The comparison uses track counts, duration and shape but not filename
 * or file size, so a renamed or re-encoded copy can still match.
 */
#include "library/receipts/OriginalVideoSourceIdentity.h"

#include "library/receipts/ReceiptJson.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace StoredJson;

namespace {

// Without both sizes, or with a height of 0 or less, there is no ratio; this also keeps the
// division away from zero.
std::optional<double> aspectRatio(const OriginalVideoSourceIdentity& identity) {
    if (!identity.pixelWidth || !identity.pixelHeight || *identity.pixelHeight <= 0)
        return std::nullopt;
    return static_cast<double>(*identity.pixelWidth) / static_cast<double>(*identity.pixelHeight);
}

} // namespace

bool OriginalVideoSourceIdentity::matchesRelinkCandidate(const OriginalVideoSourceIdentity& candidate) const {
    if (candidate.videoTrackCount != videoTrackCount || candidate.audioTrackCount != audioTrackCount)
        return false;
    // One percent of the stored duration, held between the limits: 60 s allows 5 s, 1000 s allows
    // 10 s, 7200 s allows 30 s.
    const double allowance = std::clamp(std::abs(duration) * 0.01, 5.0, 30.0);
    // Written as a negated comparison so that a NaN duration is rejected instead of slipping
    // through.
    if (!(std::abs(candidate.duration - duration) <= allowance))
        return false;
    const std::optional<double> ours = aspectRatio(*this);
    const std::optional<double> theirs = aspectRatio(candidate);
    // 1920x1080 and 1280x720 both give about 1.778 and pass; 1440x1080 gives 1.333 and fails. An
    // unknown ratio on either side skips the test.
    if (ours && theirs && !(std::abs(*ours - *theirs) <= 0.02))
        return false;
    return true;
}

QJsonObject OriginalVideoSourceIdentity::toJson() const {
    QJsonObject object;
    put(object, u"filename", filename);
    putOptional(object, u"fileSize", fileSize);
    put(object, u"duration", duration);
    put(object, u"videoTrackCount", videoTrackCount);
    put(object, u"audioTrackCount", audioTrackCount);
    putOptional(object, u"pixelWidth", pixelWidth);
    putOptional(object, u"pixelHeight", pixelHeight);
    return object;
}

// The pixel sizes stay optional, and a video stored without them is matched on tracks and duration
// alone.
OriginalVideoSourceIdentity OriginalVideoSourceIdentity::fromJson(const QJsonObject& object) {
    OriginalVideoSourceIdentity identity;
    identity.filename = requireString(object, u"filename");
    identity.fileSize = readInt64(object, u"fileSize");
    identity.duration = requireDouble(object, u"duration");
    identity.videoTrackCount = ReceiptJson::requireInt64(object, u"videoTrackCount");
    identity.audioTrackCount = ReceiptJson::requireInt64(object, u"audioTrackCount");
    identity.pixelWidth = readInt64(object, u"pixelWidth");
    identity.pixelHeight = readInt64(object, u"pixelHeight");
    return identity;
}
