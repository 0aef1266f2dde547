#pragma once

#include <QString>

#include <optional>

// The asset inventory of a locale as the system speech analyser reports it.
struct AppleSpeechInventoryFacts {
    bool systemInstalled = false;
    bool reserved = false;
    int reservedCount = 0;
    int capacity = 0;
    bool operator==(const AppleSpeechInventoryFacts&) const = default;
};

// The result of one analyser probe.
struct AppleSpeechAnalyzerProbeResult {
    bool succeeded = false;
    std::optional<QString> errorDomain = std::nullopt;
    std::optional<int> errorCode = std::nullopt;
    bool operator==(const AppleSpeechAnalyzerProbeResult&) const = default;
};

// The status-bypass check of a locale: whether the live analyser may be
// tried although the locale's assets are not confirmed as installed.
namespace AppleSpeechStatusBypass {

// The outcome of the check for one locale.
struct Check {
    AppleSpeechInventoryFacts facts;
    bool eligible = false;
    // Absent when no probe ran.
    std::optional<AppleSpeechAnalyzerProbeResult> probe = std::nullopt;
    bool operator==(const Check&) const = default;
};

// "bypass=not_eligible", "bypass=prepared", "bypass=failed analyzer_error=
// <domain>/<code>" ("?" for a missing part), or, when no check arrived within
// the time-out, "bypass=failed analyzer_error=timeout_<seconds>s" with the
// seconds as a decimal that shows its fraction ("timeout_1.0s").
QString outcomeText(const std::optional<Check>& check, double timeoutSeconds);
// "[Apple Speech] status bypass: " followed by the outcome.
void logOutcome(const std::optional<Check>& check, double timeoutSeconds);

} // namespace AppleSpeechStatusBypass
