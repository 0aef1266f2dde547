/*
 * Turns a paragraph's time into the clock text on screen and into its spoken name, which falls
 * back to that clock text.
 */
#include "ui/detail/TranscriptParagraphLabels.h"

#include "ui/design/AccessibilityLabels.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

QString timestampLabel(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0)
        return u"0:00"_s;
    // Far beyond any recording; keeps the conversion defined.
    const auto whole = static_cast<qint64>(std::min(seconds, 9.2e15));
    // Only the seconds are padded: 65.9 reads 1:05.
    return u"%1:%2"_s.arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString timestampAccessibleName(double seconds, const QString& shownLabel) {
    return accessibilityTimestampPosition(seconds).value_or(shownLabel);
}
