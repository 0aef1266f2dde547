#pragma once

#include <QString>

#include <concepts>
#include <optional>
#include <vector>

enum class AppTheme;
enum class TranscriptionMode;

// An option of a styled dropdown as the list shows it: the raw value that
// identifies it and its localised name.
struct DropdownOption {
    QString value;
    QString displayName;
    bool operator==(const DropdownOption&) const = default;
};

// A closed set of options a styled dropdown can choose from: its cases in
// declaration order, each with a raw value and a localised display name.
// Specialised per option type.
template <typename T>
struct DropdownDisplayable;

template <>
struct DropdownDisplayable<AppTheme> {
    static std::vector<AppTheme> allCases();
    static QString rawValue(AppTheme option);
    static QString displayName(AppTheme option);
};

template <>
struct DropdownDisplayable<TranscriptionMode> {
    static std::vector<TranscriptionMode> allCases();
    static QString rawValue(TranscriptionMode option);
    static QString displayName(TranscriptionMode option);
};

template <typename T>
concept DropdownOptionType = requires(T option) {
    { DropdownDisplayable<T>::allCases() } -> std::convertible_to<std::vector<T>>;
    { DropdownDisplayable<T>::rawValue(option) } -> std::convertible_to<QString>;
    { DropdownDisplayable<T>::displayName(option) } -> std::convertible_to<QString>;
};

template <DropdownOptionType T>
std::vector<DropdownOption> dropdownOptions() {
    std::vector<DropdownOption> options;
    for (T option : DropdownDisplayable<T>::allCases())
        options.push_back({DropdownDisplayable<T>::rawValue(option), DropdownDisplayable<T>::displayName(option)});
    return options;
}

// The case whose raw value is exactly `value`.
template <DropdownOptionType T>
std::optional<T> dropdownOptionFromValue(const QString& value) {
    for (T option : DropdownDisplayable<T>::allCases()) {
        if (DropdownDisplayable<T>::rawValue(option) == value)
            return option;
    }
    return std::nullopt;
}
