#include "app/state/MaxRecordingDuration.h"

#include "core/RawText.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr MaxRecordingDuration kAllDurations[] = {
    MaxRecordingDuration::unlimited, MaxRecordingDuration::thirtyMinutes, MaxRecordingDuration::oneHour,
    MaxRecordingDuration::twoHours,  MaxRecordingDuration::fourHours,     MaxRecordingDuration::sixHours,
};

} // namespace

QString maxRecordingDurationRawText(MaxRecordingDuration duration) {
    switch (duration) {
    case MaxRecordingDuration::unlimited: return u"Unlimited"_s;
    case MaxRecordingDuration::thirtyMinutes: return u"30 min"_s;
    case MaxRecordingDuration::oneHour: return u"1 hour"_s;
    case MaxRecordingDuration::twoHours: return u"2 hours"_s;
    case MaxRecordingDuration::fourHours: return u"4 hours"_s;
    case MaxRecordingDuration::sixHours: return u"6 hours"_s;
    }
    return {};
}

std::optional<MaxRecordingDuration> maxRecordingDurationFromRaw(QStringView raw) {
    return valueFromRawText<MaxRecordingDuration>(kAllDurations, raw, maxRecordingDurationRawText);
}
