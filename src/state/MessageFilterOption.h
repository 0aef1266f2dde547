#pragma once

#include "library/record/MessageSourceType.h"

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// The history filter of the home list.
enum class MessageFilterOption { all, fnQuick, recorded, imported, meeting };

// "all", "fn_quick", "recorded", "imported", "meeting".
QString messageFilterOptionRawText(MessageFilterOption option);
std::optional<MessageFilterOption> messageFilterOptionFromRaw(QStringView raw);
// In declared order.
const std::vector<MessageFilterOption>& allMessageFilterOptions();
// The source type the filter shows; none for all.
std::optional<MessageSourceType> messageFilterOptionSourceType(MessageFilterOption option);
// The localised title ("filter_all" and so on).
QString messageFilterOptionTitle(MessageFilterOption option);

inline size_t qHash(MessageFilterOption option, size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(option), seed);
}
