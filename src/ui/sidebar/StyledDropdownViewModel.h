#pragma once

#include "ui/sidebar/DropdownDisplayable.h"
#include "ui/sidebar/DropdownRowListModel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

// The styled dropdown: a framed field with the current option and a list of
// every option that opens below it. The caller owns the choice: it sets
// `selection` and hears each pick through `picked` (also a pick of the
// current option). Main thread.
class StyledDropdownViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by its settings row")
    Q_PROPERTY(QString selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(QString currentDisplayName READ currentDisplayName NOTIFY selectionChanged)
    Q_PROPERTY(QString icon READ icon CONSTANT)
    Q_PROPERTY(bool hasIcon READ hasIcon CONSTANT)
    Q_PROPERTY(QString accessibilityLabel READ accessibilityLabel NOTIFY selectionChanged)
    Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY selectionChanged)
    Q_PROPERTY(bool isExpanded READ isExpanded NOTIFY isExpandedChanged)
    Q_PROPERTY(QString chevronSymbol READ chevronSymbol NOTIFY isExpandedChanged)
    Q_PROPERTY(QString hoveredItem READ hoveredItemValue NOTIFY hoveredItemChanged)
    Q_PROPERTY(DropdownRowListModel* options READ options CONSTANT)
public:
    StyledDropdownViewModel(std::vector<DropdownOption> options, const QString& selection,
                            std::optional<QString> icon, std::optional<QString> accessibilityTitle,
                            QObject* parent = nullptr);

    template <DropdownOptionType T>
    static StyledDropdownViewModel* create(T selection, std::optional<QString> icon,
                                           std::optional<QString> accessibilityTitle, QObject* parent = nullptr) {
        return new StyledDropdownViewModel(dropdownOptions<T>(), DropdownDisplayable<T>::rawValue(selection),
                                           std::move(icon), std::move(accessibilityTitle), parent);
    }
    template <DropdownOptionType T>
    std::optional<T> selectionAs() const {
        return dropdownOptionFromValue<T>(m_selection);
    }

    QString selection() const { return m_selection; }
    void setSelection(const QString& value);
    QString currentDisplayName() const;
    QString icon() const { return m_icon.value_or(QString()); }
    bool hasIcon() const { return m_icon.has_value(); }
    QString accessibilityLabel() const;
    QString accessibilityValue() const;
    bool isExpanded() const { return m_isExpanded; }
    QString chevronSymbol() const;
    const std::optional<QString>& hoveredItem() const { return m_hoveredItem; }
    QString hoveredItemValue() const { return m_hoveredItem.value_or(QString()); }
    DropdownRowListModel* options() { return &m_rows; }

    // A click on the closed field or its accessibility action.
    Q_INVOKABLE void toggleExpanded();
    // A click on a row: writes its option, also the current one, and closes.
    Q_INVOKABLE void pick(int row);
    Q_INVOKABLE void setRowHovered(int row, bool hovered);
    // The popover closed by a click outside or Escape: the hover stays.
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void selectionChanged();
    void isExpandedChanged();
    void hoveredItemChanged();
    void picked(const QString& value);

private:
    void setExpanded(bool expanded);
    void setHoveredItem(const std::optional<QString>& value);

    std::vector<DropdownOption> m_options;
    QString m_selection;
    std::optional<QString> m_icon;
    std::optional<QString> m_accessibilityTitle;
    bool m_isExpanded = false;
    std::optional<QString> m_hoveredItem;
    DropdownRowListModel m_rows;
};

// A settings row: the title, the dropdown at a fixed width beside it and an
// optional description under them. The title is the dropdown's
// accessibility label.
class StyledPickerRowViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the settings window")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)
    Q_PROPERTY(bool hasDescription READ hasDescription CONSTANT)
    Q_PROPERTY(StyledDropdownViewModel* dropdown READ dropdown CONSTANT)
public:
    StyledPickerRowViewModel(const QString& title, std::optional<QString> description, std::optional<QString> icon,
                             std::vector<DropdownOption> options, const QString& selection, QObject* parent = nullptr);

    template <DropdownOptionType T>
    static StyledPickerRowViewModel* create(const QString& title, std::optional<QString> description,
                                            std::optional<QString> icon, T selection, QObject* parent = nullptr) {
        return new StyledPickerRowViewModel(title, std::move(description), std::move(icon), dropdownOptions<T>(),
                                            DropdownDisplayable<T>::rawValue(selection), parent);
    }

    QString title() const { return m_title; }
    QString description() const { return m_description.value_or(QString()); }
    bool hasDescription() const { return m_description.has_value(); }
    StyledDropdownViewModel* dropdown() const { return m_dropdown; }

private:
    QString m_title;
    std::optional<QString> m_description;
    StyledDropdownViewModel* m_dropdown;
};
