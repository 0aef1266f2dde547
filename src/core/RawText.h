#pragma once

#include <QStringView>

#include <initializer_list>
#include <optional>

// The value among `values` whose raw text is exactly `raw`, none otherwise:
// stored enumerations decode only from the texts they write.
template <typename Enum, typename Values, typename RawText>
std::optional<Enum> valueFromRawText(const Values& values, QStringView raw, RawText rawText) {
    for (const Enum value : values) {
        if (raw == rawText(value))
            return value;
    }
    return std::nullopt;
}

template <typename Enum, typename RawText>
std::optional<Enum> valueFromRawText(std::initializer_list<Enum> values, QStringView raw, RawText rawText) {
    return valueFromRawText<Enum, std::initializer_list<Enum>>(values, raw, rawText);
}
