#pragma once

#include "ui/sidebar/DropdownRowListModel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class MicrophoneManager;

// The microphone dropdown: Automatic first, then the devices the manager
// knows. Every click on the field lists the devices again before the list
// opens or closes; a pick stores the entry's id through the manager. It
// follows the manager's list and choice whoever changes them. Main thread.
class StyledMicrophoneDropdownViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by its settings row")
    Q_PROPERTY(QString currentDeviceName READ currentDeviceName NOTIFY currentDeviceNameChanged)
    Q_PROPERTY(QString accessibilityLabel READ accessibilityLabel CONSTANT)
    Q_PROPERTY(bool isExpanded READ isExpanded NOTIFY isExpandedChanged)
    Q_PROPERTY(QString chevronSymbol READ chevronSymbol NOTIFY isExpandedChanged)
    Q_PROPERTY(QString hoveredItem READ hoveredItemValue NOTIFY hoveredItemChanged)
    Q_PROPERTY(DropdownRowListModel* entries READ entries CONSTANT)
public:
    explicit StyledMicrophoneDropdownViewModel(MicrophoneManager& microphones, QObject* parent = nullptr);

    QString currentDeviceName() const;
    QString accessibilityLabel() const;
    bool isExpanded() const { return m_isExpanded; }
    QString chevronSymbol() const { return dropdownChevronSymbol(m_isExpanded); }
    const std::optional<QString>& hoveredItem() const { return m_hoveredItem; }
    QString hoveredItemValue() const { return m_hoveredItem.value_or(QString()); }
    DropdownRowListModel* entries() { return &m_rows; }

    Q_INVOKABLE void toggleExpanded();
    Q_INVOKABLE void pick(int row);
    Q_INVOKABLE void setRowHovered(int row, bool hovered);
    // The popover closed by a click outside or Escape: the hover stays.
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void currentDeviceNameChanged();
    void isExpandedChanged();
    void hoveredItemChanged();

private:
    void rebuildRows();
    void setExpanded(bool expanded);
    void setHoveredItem(const std::optional<QString>& id);

    MicrophoneManager& m_microphones;
    bool m_isExpanded = false;
    std::optional<QString> m_hoveredItem;
    QString m_currentDeviceName;
    DropdownRowListModel m_rows;
};

// The settings row of the microphone: title, dropdown, description and a
// warning while the chosen microphone is missing.
class StyledMicrophonePickerRowViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the settings window")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)
    Q_PROPERTY(QString warning READ warning CONSTANT)
    Q_PROPERTY(bool showsWarning READ showsWarning NOTIFY showsWarningChanged)
    Q_PROPERTY(StyledMicrophoneDropdownViewModel* dropdown READ dropdown CONSTANT)
public:
    explicit StyledMicrophonePickerRowViewModel(MicrophoneManager& microphones, QObject* parent = nullptr);

    QString title() const;
    QString description() const;
    QString warning() const;
    bool showsWarning() const { return m_showsWarning; }
    StyledMicrophoneDropdownViewModel* dropdown() const { return m_dropdown; }

    // The row came on screen: the device list is refreshed off the main thread.
    Q_INVOKABLE void appeared();

Q_SIGNALS:
    void showsWarningChanged();

private:
    void update();

    MicrophoneManager& m_microphones;
    StyledMicrophoneDropdownViewModel* m_dropdown;
    bool m_showsWarning = false;
};
