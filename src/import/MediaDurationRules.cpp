/*
 * Compares two durations within a tolerance, and finds the latest end time in a timestamped text
 * by parsing its bracketed lines.
 */
#include "import/MediaDurationRules.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// "HH:MM:SS.mmm" or "MM:SS.mmm", as the timed lines are written.
std::optional<double> clockSeconds(QStringView text) {
    const QList<QStringView> parts = text.split(u':');
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    double seconds = 0;
    for (const QStringView part : parts) {
        bool ok = false;
        const double value = part.toDouble(&ok);
        // Written as a negation so that NaN is refused too.
        if (!ok || !(value >= 0))
            return std::nullopt;
        // "01:02.500" gives 1, then 1 * 60 + 2.5 = 62.5.
        seconds = seconds * 60 + value;
    }
    return seconds;
}

} // namespace

bool durationsAgree(double storedSeconds, double measuredSeconds) {
    if (!std::isfinite(storedSeconds) || !std::isfinite(measuredSeconds) || storedSeconds <= 0 || measuredSeconds <= 0)
        return false;
    // Stored 120 s gives 1.2, raised to 5; 1000 s gives 10; 7200 s gives 72, cut to 30.
    const double tolerance = std::clamp(storedSeconds * 0.01, 5.0, 30.0);
    return std::abs(storedSeconds - measuredSeconds) <= tolerance;
}

std::optional<double> timestampedTextDuration(const QString& timestampedText) {
    static const QRegularExpression timedLine(u"^\\[([0-9:.]+) --> ([0-9:.]+)\\]"_s);
    std::optional<double> latest;
    for (const QStringView line : QStringView(timestampedText).split(u'\n')) {
        const QRegularExpressionMatch match = timedLine.match(line.toString());
        // An unreadable start drops the line, although only the end counts.
        if (!match.hasMatch() || !clockSeconds(match.capturedView(1)))
            continue;
        // Lines may come in any order; the first end found is compared with itself.
        if (const std::optional<double> end = clockSeconds(match.capturedView(2)))
            latest = std::max(latest.value_or(*end), *end);
    }
    return latest;
}
