#pragma once

#include "meeting/store/MeetingTranscript.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The live panel's marker chips: one row per marker of the live transcript,
// in list order, told apart by id. A marker added at the end is one insert,
// a marker taken back out one removal. GUI thread.
class MeetingMarkersModel final : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the live panel")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { MarkerIdRole = Qt::UserRole + 1, TimeTextRole };

    // No default: QML must not make one of its own.
    explicit MeetingMarkersModel(QObject* parent);

    int count() const { return static_cast<int>(m_rows.size()); }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Takes the transcript's markers: the rows both lists open with stay,
    // the rest are removed and inserted as ranges.
    void setMarkers(const QList<MeetingMarker>& markers);

Q_SIGNALS:
    void countChanged();

private:
    struct Row {
        QUuid id;
        // Not localised: whole seconds, negative as 0.
        QString timeText;
        bool operator==(const Row&) const = default;
    };
    QList<Row> m_rows;
};
