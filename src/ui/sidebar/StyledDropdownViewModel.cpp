/*
 * Keeps a dropdown's selection, open state and hovered row, and mirrors selection and hover into
 * the row model the list draws from. Changes go through setters that ignore an equal value and
 * update the rows before they signal, so a listener finds both in agreement.
 */
#include "ui/sidebar/StyledDropdownViewModel.h"

StyledDropdownViewModel::StyledDropdownViewModel(std::vector<DropdownOption> options, const QString& selection,
                                                 std::optional<QString> icon,
                                                 std::optional<QString> accessibilityTitle, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_selection(selection), m_icon(std::move(icon)),
      m_accessibilityTitle(std::move(accessibilityTitle)) {
    std::vector<DropdownRow> rows;
    // The option's value is both the row's identity and its key, so selection and hover are
    // matched by value, not by position.
    for (const DropdownOption& option : m_options)
        rows.push_back({.rowId = option.value, .key = option.value, .name = option.displayName});
    m_rows.setRows(std::move(rows));
    m_rows.setSelectedKey(m_selection);
}

void StyledDropdownViewModel::setSelection(const QString& value) {
    if (value == m_selection)
        return;
    m_selection = value;
    m_rows.setSelectedKey(value);
    Q_EMIT selectionChanged();
}

QString StyledDropdownViewModel::currentDisplayName() const {
    for (const DropdownOption& option : m_options) {
        if (option.value == m_selection)
            return option.displayName;
    }
    // A selection that matches no option is kept as it is and has an empty name.
    return {};
}

// With the title "Language" and the option "English", the label is "Language" and the value
// "English". Without a title the label is "English" and the value stays empty, so the name is not
// given twice.
QString StyledDropdownViewModel::accessibilityLabel() const {
    return m_accessibilityTitle.value_or(currentDisplayName());
}

QString StyledDropdownViewModel::accessibilityValue() const {
    return m_accessibilityTitle ? currentDisplayName() : QString();
}

QString StyledDropdownViewModel::chevronSymbol() const {
    return dropdownChevronSymbol(m_isExpanded);
}

void StyledDropdownViewModel::toggleExpanded() {
    setExpanded(!m_isExpanded);
}

void StyledDropdownViewModel::pick(int row) {
    const std::optional<DropdownRow> picked = m_rows.rowAt(row);
    if (!picked)
        return;
    // The selection is stored first, so a listener to `picked` already reads the new one. For the
    // current option `setSelection` does nothing, yet `picked` is still emitted.
    setSelection(picked->key);
    // `this->` is needed because the local variable `picked` hides the signal of that name.
    Q_EMIT this->picked(picked->key);
    setExpanded(false);
    setHoveredItem(std::nullopt);
}

void StyledDropdownViewModel::setRowHovered(int row, bool hovered) {
    const std::optional<DropdownRow> at = m_rows.rowAt(row);
    if (!at)
        return;
    // Leaving clears whatever is held, so no row stays lit once the pointer is gone.
    setHoveredItem(hovered ? std::optional<QString>(at->key) : std::nullopt);
}

void StyledDropdownViewModel::dismiss() {
    setExpanded(false);
}

void StyledDropdownViewModel::setExpanded(bool expanded) {
    if (expanded == m_isExpanded)
        return;
    m_isExpanded = expanded;
    Q_EMIT isExpandedChanged();
}

void StyledDropdownViewModel::setHoveredItem(const std::optional<QString>& value) {
    if (value == m_hoveredItem)
        return;
    m_hoveredItem = value;
    m_rows.setHoveredKey(value);
    Q_EMIT hoveredItemChanged();
}

// The title is passed on as the dropdown's accessibility title, so the dropdown's label stays
// fixed and its value names the option. The dropdown is a child of this object and is deleted with
// it.
StyledPickerRowViewModel::StyledPickerRowViewModel(const QString& title, std::optional<QString> description,
                                                   std::optional<QString> icon, std::vector<DropdownOption> options,
                                                   const QString& selection, QObject* parent)
    : QObject(parent), m_title(title), m_description(std::move(description)),
      m_dropdown(new StyledDropdownViewModel(std::move(options), selection, std::move(icon), title, this)) {}
