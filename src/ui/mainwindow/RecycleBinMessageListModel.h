#pragma once

#include "library/record/MessageSourceType.h"
#include "ui/mainwindow/RowRunListModel.h"

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

class Clock;
class Message;
class RecycleBinActions;
class VirevidState;

// Days a note has left in the bin: 30 less the whole calendar days (local
// time) from its deletion to now, never below 0. Incomplete days are
// dropped in both directions, so a deletion dated in the future (a clock set
// back) gives more than 30. A note without a deletion time, or with one no
// calendar can place, has all 30.
qint64 recycleBinDaysLeft(const std::optional<double>& deletedAt, double nowSeconds);
// At 7 days or fewer the figure is a warning.
bool recycleBinDaysLeftIsUrgent(qint64 daysLeft);
// "mm:ss" of the rounded seconds, minutes uncapped ("62:05"); "—" without
// a positive duration that a 64-bit count of seconds can hold.
QString recycleBinDurationText(const std::optional<double>& seconds);

// The notes in the Recycle Bin, in the library's order, one row a note.
// Follows the state and the notes: a bin that gains or loses notes is
// inserted and removed ranges, a note whose place changes a move, a change
// of a shown field one dataChanged for its row. Days left and the audio
// file's existence are read when a row is built and again on refresh().
// GUI thread.
class RecycleBinMessageListModel final : public RowRunListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the Recycle Bin's notes")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        MessageIdRole = Qt::UserRole + 1,
        HeadingRole,
        MessageTextRole,
        DaysLeftRole,
        DaysLeftTextRole,
        IsUrgentRole,
        SourceSymbolRole,
        DurationTextRole,
        CanPlayRole,
        IsPlayingRole,
        IsBusyRole,
    };
    Q_ENUM(Role)

    RecycleBinMessageListModel(VirevidState& state, RecycleBinActions& actions, Clock& clock,
                               QObject* parent = nullptr);
    ~RecycleBinMessageListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(m_rows.size()); }
    // -1 when the note is not listed.
    int rowOf(const QUuid& id) const { return m_rowById.value(id, -1); }
    // Null when the note is not listed.
    std::shared_ptr<Message> noteOf(const QUuid& id) const;

    // The notes whose permanent deletion runs.
    bool isBusy(const QUuid& id) const { return m_busy.contains(id); }
    bool hasBusyNotes() const { return !m_busy.isEmpty(); }
    void setBusy(const QUuid& id, bool busy);

    // Brings the rows in line with the bin.
    void sync();
    // sync(), then every row's figures read again.
    void refresh();

Q_SIGNALS:
    void countChanged();
    void busyNotesChanged();

private:
    // What a card shows of its note, besides playing and busy.
    struct Shown {
        QString heading;
        QString text;
        qint64 daysLeft = 0;
        QString durationText;
        QString sourceSymbol;
        bool canPlay = false;

        bool operator==(const Shown&) const = default;
    };
    struct Row {
        std::shared_ptr<Message> note;
        QUuid id;
        Shown shown;
        QMetaObject::Connection watch;
    };

    Shown shownOf(const Message& note) const;
    Row makeRow(const std::shared_ptr<Message>& note);
    void watch(Row& row);
    void rebuildIndex();
    // Reads the row's figures again; one dataChanged for what differs.
    void reread(int row);
    void noteFieldChanged(const QUuid& id, int field);
    void playingNoteChanged();
    void emitRowChanged(int row, const QList<int>& roles);
    // On a later turn, once whatever moved the note in or out has finished.
    void scheduleSync();

    VirevidState& m_state;
    RecycleBinActions& m_actions;
    Clock& m_clock;
    std::vector<Row> m_rows;
    QHash<QUuid, int> m_rowById;
    QSet<QUuid> m_busy;
    std::optional<QUuid> m_playingId;
    bool m_syncScheduled = false;
};
