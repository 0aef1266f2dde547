/*
 * Fixed lookups from a size or kind to the numbers, symbols and colour tokens of the controls,
 * plus the width rule for capped views.
 */
#include "ui/design/DesignMetrics.h"

using namespace Qt::Literals::StringLiterals;

ButtonMetrics buttonMetrics(ButtonSize size) {
    switch (size) {
    case ButtonSize::large: return {14, 28, 44, 10};
    case ButtonSize::regular: return {13, 16, 32, 10};
    case ButtonSize::compact: return {12, 14, 28, 7};
    }
    // Reached only by a value outside the enumerators, which then gets the regular size.
    return {13, 16, 32, 10};
}

ChipMetrics chipMetrics(ChipSize size) {
    switch (size) {
    case ChipSize::regular: return {11, 10, 8, 20};
    case ChipSize::micro: return {10, 9, 6, 16};
    }
    return {11, 10, 8, 20};
}

QString noticeDefaultSymbol(NoticeKind kind) {
    switch (kind) {
    case NoticeKind::warning: return u"exclamationmark.triangle.fill"_s;
    case NoticeKind::error: return u"xmark.octagon.fill"_s;
    case NoticeKind::info: return u"info.circle"_s;
    }
    return u"info.circle"_s;
}

ColorToken noticeIconColor(NoticeKind kind) {
    switch (kind) {
    case NoticeKind::warning: return ColorToken::warningOrange;
    case NoticeKind::error: return ColorToken::errorRed;
    case NoticeKind::info: return ColorToken::primaryText;
    }
    return ColorToken::primaryText;
}

// With a cap of 400, an ideal width of 520 gives 400 when nothing is offered and 300 when 300 is
// offered; an ideal width of 120 gives 120 in both cases.
double cappedLayoutWidth(std::optional<double> proposedWidth, double maxWidth, double idealWidth) {
    const double candidate = proposedWidth.value_or(maxWidth);
    const double capped = maxWidth < candidate ? maxWidth : candidate;
    return capped < idealWidth ? capped : idealWidth;
}
