#pragma once

#include "ui/design/DesignColors.h"

#include <QString>

#include <optional>

// The sizes the kit's controls are drawn at, in points (device-independent
// pixels here).

enum class ButtonSize { large, regular, compact };

struct ButtonMetrics {
    double fontSize = 0;
    double horizontalPadding = 0;
    double height = 0;
    double cornerRadius = 0;
    bool operator==(const ButtonMetrics&) const = default;
};
// Shared by the primary and the secondary buttons.
ButtonMetrics buttonMetrics(ButtonSize size);
// A large primary button that does not fill its width is at least this wide.
inline constexpr double kLargePrimaryButtonMinimumWidth = 240;

enum class ChipSize { regular, micro };

struct ChipMetrics {
    double textSize = 0;
    double symbolSize = 0;
    double horizontalPadding = 0;
    double height = 0;
    bool operator==(const ChipMetrics&) const = default;
};
ChipMetrics chipMetrics(ChipSize size);

enum class NoticeKind { warning, error, info };
// The symbol a notice shows when its caller gives none.
QString noticeDefaultSymbol(NoticeKind kind);
// The icon follows the kind, also when the caller names the symbol.
ColorToken noticeIconColor(NoticeKind kind);

// The width a width-capped view is laid out at: the smallest of what it is
// offered (the cap when it is offered no width), the cap and its own ideal
// width. So content narrower than the cap keeps its width, wider content
// wraps at the cap, and a narrower offer wins over the cap.
double cappedLayoutWidth(std::optional<double> proposedWidth, double maxWidth, double idealWidth);
