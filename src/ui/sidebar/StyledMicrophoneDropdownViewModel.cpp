/*
 * Turns the microphone manager's device list and stored choice into dropdown rows, a field label
 * and a missing-device warning for QML. Neither view model keeps its own copy of the choice. A
 * pick is written to the manager, and rows, label and warning are derived again when the manager
 * signals a changed list or selection. The setters emit only on a real change, so repeated signals
 * from the manager cause no needless updates.
 */
#include "ui/sidebar/StyledMicrophoneDropdownViewModel.h"

#include "audio/devices/MicrophoneManager.h"
#include "ui/sidebar/DropdownTexts.h"

StyledMicrophoneDropdownViewModel::StyledMicrophoneDropdownViewModel(MicrophoneManager& microphones,
                                                                     QObject* parent)
    : QObject(parent), m_microphones(microphones) {
    connect(&m_microphones, &MicrophoneManager::availableDevicesChanged, this,
            &StyledMicrophoneDropdownViewModel::rebuildRows);
    connect(&m_microphones, &MicrophoneManager::selectedDeviceIdChanged, this,
            &StyledMicrophoneDropdownViewModel::rebuildRows);
    // The signals only report later changes, so the first rows are built here.
    rebuildRows();
}

QString StyledMicrophoneDropdownViewModel::currentDeviceName() const {
    return m_currentDeviceName;
}

QString StyledMicrophoneDropdownViewModel::accessibilityLabel() const {
    return DropdownTexts::kMicrophone.text();
}

void StyledMicrophoneDropdownViewModel::toggleExpanded() {
    // Raises the device generation first, so an older background listing
    // gives way to this one.
    m_microphones.refreshDevices();
    setExpanded(!m_isExpanded);
}

void StyledMicrophoneDropdownViewModel::pick(int row) {
    // A copy of the row, so its key stays valid if storing the choice makes rebuildRows replace
    // the rows.
    const std::optional<DropdownRow> picked = m_rows.rowAt(row);
    if (!picked)
        return;
    // Set before saving, because the save takes no id and stores what the manager holds.
    m_microphones.setSelectedDeviceId(picked->key);
    m_microphones.saveSelectedDeviceId();
    setExpanded(false);
    setHoveredItem(std::nullopt);
}

void StyledMicrophoneDropdownViewModel::setRowHovered(int row, bool hovered) {
    const std::optional<DropdownRow> at = m_rows.rowAt(row);
    if (!at)
        return;
    setHoveredItem(hovered ? std::optional<QString>(at->key) : std::nullopt);
}

void StyledMicrophoneDropdownViewModel::dismiss() {
    setExpanded(false);
}

void StyledMicrophoneDropdownViewModel::rebuildRows() {
    const AudioInputDevice automatic = AudioInputDevice::automatic();
    const QString selected = m_microphones.selectedDeviceId();
    std::vector<DropdownRow> rows{{.rowId = automatic.id, .key = automatic.id, .name = automatic.name}};
    // A chosen device that is not in the list reads as Automatic.
    std::optional<QString> current;
    // Only the first device gets the divider, which parts it from Automatic; with no devices there
    // is none.
    bool divider = true;
    for (const AudioInputDevice& device : m_microphones.availableDevices()) {
        rows.push_back({.rowId = device.id, .key = device.id, .name = device.name, .dividerAbove = divider});
        divider = false;
        // With duplicate ids the first device's name wins.
        if (!current && device.id == selected)
            current = device.name;
    }
    m_rows.setRows(std::move(rows));
    m_rows.setSelectedKey(selected);
    // If "usb-1" is stored but only "built-in" is listed, current stays empty and the label reads
    // as Automatic, while the stored id is left as it is.
    const QString name = selected == automatic.id ? automatic.name : current.value_or(automatic.name);
    if (name != m_currentDeviceName) {
        m_currentDeviceName = name;
        Q_EMIT currentDeviceNameChanged();
    }
}

void StyledMicrophoneDropdownViewModel::setExpanded(bool expanded) {
    // A dismiss() that follows a pick finds the list already closed and emits nothing.
    if (expanded == m_isExpanded)
        return;
    m_isExpanded = expanded;
    Q_EMIT isExpandedChanged();
}

void StyledMicrophoneDropdownViewModel::setHoveredItem(const std::optional<QString>& id) {
    if (id == m_hoveredItem)
        return;
    m_hoveredItem = id;
    // The rows are told before the signal, so a handler sees both in step.
    m_rows.setHoveredKey(id);
    Q_EMIT hoveredItemChanged();
}

// The dropdown is a child of this object and is destroyed with it.
StyledMicrophonePickerRowViewModel::StyledMicrophonePickerRowViewModel(MicrophoneManager& microphones,
                                                                       QObject* parent)
    : QObject(parent), m_microphones(microphones), m_dropdown(new StyledMicrophoneDropdownViewModel(microphones, this)) {
    connect(&m_microphones, &MicrophoneManager::availableDevicesChanged, this,
            &StyledMicrophonePickerRowViewModel::update);
    connect(&m_microphones, &MicrophoneManager::selectedDeviceIdChanged, this,
            &StyledMicrophonePickerRowViewModel::update);
    update();
}

QString StyledMicrophonePickerRowViewModel::title() const {
    return DropdownTexts::kMicrophone.text();
}

QString StyledMicrophonePickerRowViewModel::description() const {
    return DropdownTexts::kMicrophoneDescription.text();
}

QString StyledMicrophonePickerRowViewModel::warning() const {
    return DropdownTexts::kMicrophoneUnavailable.text();
}

void StyledMicrophonePickerRowViewModel::appeared() {
    m_microphones.refreshDevicesInBackground();
}

void StyledMicrophonePickerRowViewModel::update() {
    const bool shows = !m_microphones.isSelectedDeviceAvailable();
    // The flag starts false, so the first update emits only if the chosen device is missing.
    if (shows == m_showsWarning)
        return;
    m_showsWarning = shows;
    Q_EMIT showsWarningChanged();
}
