#pragma once

#include "ui/meetingpanel/MiniSegmentRow.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

// The rows of a live panel list as its view draws them with
// MiniSegmentRow.qml, each under a key of its own (the segment's or the
// preview row's identity). A new list of rows is applied as the changes that
// lead to it: removals and insertions as ranges, moved rows as moves, and a
// row whose shown content changed (by the row equality) as one
// `dataChanged`; a row that differs only in what it does not show (the end
// time, the sentences) is taken over silently. GUI thread.
class MiniSegmentRowViewModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by a live list")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        TimeTextRole,
        ShowsSpeakerRole,
        SpeakerTextRole,
        DotToneRole,
        PaletteIndexRole,
        SegmentTextRole,
        IsSilenceRole,
        AccessibleTextRole,
    };

    struct Entry {
        QUuid key;
        MiniSegmentRow row;
    };

    explicit MiniSegmentRowViewModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_entries.size()); }
    const QList<Entry>& entries() const { return m_entries; }
    // Keys must be unique within `entries`.
    void setEntries(QList<Entry> entries);

    // The time column: the start in whole seconds, "%02d:%02d" below an hour
    // and "%d:%02d:%02d" from then; a start before the meeting's, or one that
    // is not a number, reads 00:00.
    static QString timeText(const TranscriptSegment& segment);
    // Exactly the placeholder, compared as stored.
    static bool isSilence(const QString& text);

Q_SIGNALS:
    void countChanged();

private:
    void emitChanged(qsizetype first, qsizetype last);
    // Takes over the first `rows` rows, which are in place, with one
    // `dataChanged` per run of rows whose shown content changed.
    void applyInPlace(QList<Entry>& entries, qsizetype rows);
    // Any other change: removals, moves and insertions, then the rows in place.
    void rearrange(QList<Entry> entries);

    QList<Entry> m_entries;
};
