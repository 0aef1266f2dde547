#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

// The closed field's chevron: "chevron.up" exactly while the list is open.
QString dropdownChevronSymbol(bool expanded);

// One row of a dropdown's list: an option, a microphone or a language.
struct DropdownRow {
    // The row's identity in the list; a change of it makes a new row.
    QString rowId;
    // What the current choice and the hovered entry are compared with.
    QString key;
    QString name;
    // A divider stands above the row.
    bool dividerAbove = false;
    // Language rows: the row stands in the pinned section.
    bool pinnedRow = false;
    // Language rows: the language is pinned (filled star in its slot).
    bool pinned = false;
    // Language rows: the row has a pin slot (the automatic choice shows a globe there).
    bool hasPinSlot = false;
    bool isAutomatic = false;

    bool operator==(const DropdownRow&) const = default;
};

// The rows of a dropdown's open list with the checkmark and the hover fill.
// The checkmark and the fill follow two keys, so a change of either touches
// only the rows it concerns. Main thread.
class DropdownRowListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by its dropdown")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        RowIdRole = Qt::UserRole + 1,
        KeyRole,
        NameRole,
        DividerAboveRole,
        PinnedRowRole,
        PinnedRole,
        SelectedRole,
        HoveredRole,
        // "globe", "star.fill", "star" or empty: the symbol of a language row's pin slot.
        SlotSymbolRole,
        HasPinSlotRole,
        IsAutomaticRole,
    };

    explicit DropdownRowListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(m_rows.size()); }
    const std::vector<DropdownRow>& rows() const { return m_rows; }
    // Nothing when `row` is out of range.
    std::optional<DropdownRow> rowAt(int row) const;

    // Same rows: nothing; rows with the same identities in the same order:
    // the changed ones; otherwise the list anew.
    void setRows(std::vector<DropdownRow> rows);
    void setSelectedKey(const QString& key);
    void setHoveredKey(const std::optional<QString>& key);

Q_SIGNALS:
    void countChanged();

private:
    QString slotSymbol(const DropdownRow& row) const;
    bool isHovered(const DropdownRow& row) const { return m_hoveredKey && *m_hoveredKey == row.key; }
    void touchRowsWithKey(const QString& key, const QList<int>& roles);

    std::vector<DropdownRow> m_rows;
    QString m_selectedKey;
    std::optional<QString> m_hoveredKey;
};
