/*
 * Turns recording limits into raw texts and localised labels, and raw texts back into limits. One
 * constant array supplies both the choices on offer and the candidates for parsing. Raw texts do
 * not depend on the language, while labels do, so only the raw text can be parsed back.
 */
#include "state/MaxRecordingDuration.h"

#include "core/LocalizedText.h"
#include "core/RawText.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// A new duration must be added here as well as to the switches, since the compiler does not notice
// an entry missing from this array.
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
    // Reached only by a value outside the enumerators, which yields a null string.
    return {};
}

// Matches against maxRecordingDurationRawText, so "30 min" gives thirtyMinutes; a translated label
// is not a valid input.
std::optional<MaxRecordingDuration> maxRecordingDurationFromRaw(QStringView raw) {
    return valueFromRawText<MaxRecordingDuration>(kAllDurations, raw, maxRecordingDurationRawText);
}

// The span views a constant array with static lifetime, so callers may keep it.
std::span<const MaxRecordingDuration> allMaxRecordingDurations() { return kAllDurations; }

QString maxRecordingDurationLabel(MaxRecordingDuration duration) {
    static constexpr const char* kContext = "MaxRecordingDuration";
    static constexpr const char* kComment = "Max recording duration option";
    // The keys repeat the raw texts by hand; change a spelling in both places or the two drift
    // apart.
    static constexpr LocalizedText kUnlimited{kContext, "Unlimited", kComment};
    static constexpr LocalizedText kThirtyMinutes{kContext, "30 min", kComment};
    static constexpr LocalizedText kOneHour{kContext, "1 hour", kComment};
    static constexpr LocalizedText kTwoHours{kContext, "2 hours", kComment};
    static constexpr LocalizedText kFourHours{kContext, "4 hours", kComment};
    static constexpr LocalizedText kSixHours{kContext, "6 hours", kComment};
    switch (duration) {
    case MaxRecordingDuration::unlimited: return kUnlimited.text();
    case MaxRecordingDuration::thirtyMinutes: return kThirtyMinutes.text();
    case MaxRecordingDuration::oneHour: return kOneHour.text();
    case MaxRecordingDuration::twoHours: return kTwoHours.text();
    case MaxRecordingDuration::fourHours: return kFourHours.text();
    case MaxRecordingDuration::sixHours: return kSixHours.text();
    }
    return {};
}
