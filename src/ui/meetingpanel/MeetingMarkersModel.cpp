/*
 * Keeps the marker rows as ids with ready-made time texts and updates them by comparing the new
 * list with the old from the front, so views see only the ranges that differ.
 */
#include "ui/meetingpanel/MeetingMarkersModel.h"

#include "ui/meetingpanel/MeetingMarkersTexts.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

QString MeetingMarkersTexts::countText(qsizetype count) {
    return kCount.text().replace(u"%lld"_s, QString::number(count));
}

MeetingMarkersModel::MeetingMarkersModel(QObject* parent) : QAbstractListModel(parent) {}

int MeetingMarkersModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant MeetingMarkersModel::data(const QModelIndex& index, int role) const {
    // Past this check the row is in range, so the at() below cannot go out of bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case MarkerIdRole:
        return row.id.toString(QUuid::WithoutBraces);
    case TimeTextRole:
    case Qt::DisplayRole:
        return row.timeText;
    default:
        return {};
    }
}

QHash<int, QByteArray> MeetingMarkersModel::roleNames() const {
    return {{MarkerIdRole, "markerId"}, {TimeTextRole, "timeText"}};
}

void MeetingMarkersModel::setMarkers(const QList<MeetingMarker>& markers) {
    QList<Row> rows;
    rows.reserve(markers.size());
    for (const MeetingMarker& marker : markers)
        rows.append({marker.id, marker.formattedTimestamp()});
    // Finds the first row that differs in id or time text. From A, B, C to A, C it keeps 1 row,
    // removes rows 1 to 2 and inserts C as row 1.
    const auto mismatch = std::mismatch(m_rows.cbegin(), m_rows.cend(), rows.cbegin(), rows.cend());
    const int kept = static_cast<int>(mismatch.first - m_rows.cbegin());
    const int before = count();
    if (kept < before) {
        beginRemoveRows({}, kept, before - 1);
        m_rows.resize(kept);
        endRemoveRows();
    }
    if (kept < rows.size()) {
        beginInsertRows({}, kept, static_cast<int>(rows.size()) - 1);
        // Replaces the whole list, yet the first kept rows are equal in both, so views see just
        // the announced insertion.
        m_rows = std::move(rows);
        endInsertRows();
    }
    if (count() != before)
        Q_EMIT countChanged();
}
