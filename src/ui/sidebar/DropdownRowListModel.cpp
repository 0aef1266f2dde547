#include "ui/sidebar/DropdownRowListModel.h"

using namespace Qt::Literals::StringLiterals;

QString dropdownChevronSymbol(bool expanded) {
    return expanded ? u"chevron.up"_s : u"chevron.down"_s;
}

DropdownRowListModel::DropdownRowListModel(QObject* parent) : QAbstractListModel(parent) {}

int DropdownRowListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant DropdownRowListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DropdownRow& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case RowIdRole:
        return row.rowId;
    case KeyRole:
        return row.key;
    case NameRole:
    case Qt::DisplayRole:
        return row.name;
    case DividerAboveRole:
        return row.dividerAbove;
    case PinnedRowRole:
        return row.pinnedRow;
    case PinnedRole:
        return row.pinned;
    case SelectedRole:
        return row.key == m_selectedKey;
    case HoveredRole:
        return isHovered(row);
    case SlotSymbolRole:
        return slotSymbol(row);
    case HasPinSlotRole:
        return row.hasPinSlot;
    case IsAutomaticRole:
        return row.isAutomatic;
    default:
        return {};
    }
}

QHash<int, QByteArray> DropdownRowListModel::roleNames() const {
    return {{RowIdRole, "rowId"},       {KeyRole, "key"},           {NameRole, "rowName"},
            {DividerAboveRole, "dividerAbove"}, {PinnedRowRole, "pinnedRow"}, {PinnedRole, "isPinned"},
            {SelectedRole, "isSelected"}, {HoveredRole, "isHovered"},   {SlotSymbolRole, "slotSymbol"},
            {HasPinSlotRole, "hasPinSlot"}, {IsAutomaticRole, "isAutomatic"}};
}

std::optional<DropdownRow> DropdownRowListModel::rowAt(int row) const {
    if (row < 0 || row >= count())
        return std::nullopt;
    return m_rows[static_cast<std::size_t>(row)];
}

void DropdownRowListModel::setRows(std::vector<DropdownRow> rows) {
    if (rows == m_rows)
        return;
    const bool sameIdentities = rows.size() == m_rows.size() &&
                                std::equal(rows.begin(), rows.end(), m_rows.begin(),
                                           [](const DropdownRow& a, const DropdownRow& b) { return a.rowId == b.rowId; });
    if (!sameIdentities) {
        const int before = count();
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        if (count() != before)
            Q_EMIT countChanged();
        return;
    }
    for (std::size_t at = 0; at < rows.size(); ++at) {
        if (rows[at] == m_rows[at])
            continue;
        m_rows[at] = std::move(rows[at]);
        const QModelIndex changed = index(static_cast<int>(at));
        Q_EMIT dataChanged(changed, changed);
    }
}

void DropdownRowListModel::setSelectedKey(const QString& key) {
    if (key == m_selectedKey)
        return;
    const QString old = std::exchange(m_selectedKey, key);
    touchRowsWithKey(old, {SelectedRole});
    touchRowsWithKey(key, {SelectedRole});
}

void DropdownRowListModel::setHoveredKey(const std::optional<QString>& key) {
    if (key == m_hoveredKey)
        return;
    const std::optional<QString> old = std::exchange(m_hoveredKey, key);
    if (old)
        touchRowsWithKey(*old, {HoveredRole, SlotSymbolRole});
    if (key)
        touchRowsWithKey(*key, {HoveredRole, SlotSymbolRole});
}

QString DropdownRowListModel::slotSymbol(const DropdownRow& row) const {
    if (!row.hasPinSlot)
        return {};
    // The automatic choice cannot be pinned: its slot only marks it.
    if (row.isAutomatic)
        return u"globe"_s;
    if (row.pinned)
        return u"star.fill"_s;
    return isHovered(row) ? u"star"_s : QString();
}

void DropdownRowListModel::touchRowsWithKey(const QString& key, const QList<int>& roles) {
    for (std::size_t at = 0; at < m_rows.size(); ++at) {
        if (m_rows[at].key != key)
            continue;
        const QModelIndex changed = index(static_cast<int>(at));
        Q_EMIT dataChanged(changed, changed, roles);
    }
}
