#pragma once

#include "state/MessageBubbleObservedState.h"
#include "core/SharedOptional.h"
#include "text/SearchTextQuery.h"
#include "ui/mainwindow/HomeSearch.h"
#include "ui/mainwindow/RowRunListModel.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

class Message;
class VirevidState;

// The notes of the selected history filter, in the state's order, one row a
// note. Follows the state: a note that is added, recycled or restored is
// one inserted or removed range, a change of a shown field one dataChanged
// for its row, a new playing note two; a progress or playback tick nothing.
// Each row also carries its card's snapshot of the app-wide state, taken
// when the row is first read (the rows of a small change, and the first rows
// of a large one, when they are made): after a change of the state the
// snapshots taken are taken again once, on the next turn of the event loop,
// and only the rows whose snapshot differs hear of it, in runs (a flag every
// card mirrors is one range over all rows); a row not read yet is read with
// the state as it is then. A row whose snapshot is the one every note
// without facts of its own has keeps none of its own, so a long list holds
// few. GUI thread.
class HomeMessageListModel final : public RowRunListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the home list's notes")
public:
    enum Role {
        NoteIdRole = Qt::UserRole + 1,
        HeadingRole,
        TitleRole,
        TimestampRole,
        TextRole,
        SourceSymbolRole,
        IsPlayingRole,
        // The card's MessageBubbleObservedState.
        ObservedRole,
    };
    Q_ENUM(Role)

    explicit HomeMessageListModel(VirevidState& state, QObject* parent = nullptr);
    ~HomeMessageListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The note of a row; null outside the rows.
    std::shared_ptr<Message> noteAt(int row) const;
    // The id of a row's note; null outside the rows.
    QUuid idAt(int row) const;
    // The row's note without taking a share of it; null outside the rows.
    const Message* notePointerAt(int row) const;
    // -1 when the note is not in the list.
    int rowOf(const QUuid& id) const;
    // How many times the rows started afresh (all gone, the new ones shown)
    // rather than changed in ranges.
    int freshStartCount() const { return m_freshStartCount; }
    // How many times the rows' index by id was built.
    int rowIndexBuildCount() const { return m_rowIndexBuildCount; }

    // Brings the rows in line with the state's filtered list.
    void sync();
    // The snapshot of a row's card; a default one outside the rows.
    MessageBubbleObservedState observedAt(int row) const;
    // Takes every row's snapshot again now and tells of the rows that differ.
    void refreshObserved();

Q_SIGNALS:
    // A shown field of a note in the library changed, listed or not; sent
    // before the row's dataChanged.
    void noteChanged(const QUuid& id);
    // Every row is gone and the new rows are about to come (the rows start
    // afresh). A list that lays itself out now gives the delegates of the rows
    // that went back to its pool, for the new rows to take.
    void everyRowGone();

private:
    struct Row {
        std::shared_ptr<Message> note;
        QUuid id;
        // Absent while it is the common snapshot, or not taken yet.
        mutable SharedOptional<MessageBubbleObservedState> observed;
        mutable bool observedTaken = false;
    };

    void resetTo(const QList<std::shared_ptr<Message>>& wanted);
    void rebuildIndex();
    void noteFieldChanged(const QUuid& id, int field);
    void playingNoteChanged();
    void scheduleObservedRefresh();
    // The facts every card shares, with the translation settings, read once a pass.
    BubbleSharedFacts sharedFacts() const;
    // A row whose snapshot is taken when it is first read.
    static Row makeRow(const std::shared_ptr<Message>& note);
    // Takes the snapshot of a row made before the pass that gave `shared`.
    void takeObserved(const Row& row, const BubbleSharedFacts& shared) const;
    // Takes the snapshots of the rows just made, in [first, last], that a
    // view is likely to read first.
    void takeObservedOfNewRows(int first, int last, const BubbleSharedFacts& shared);
    const MessageBubbleObservedState& observedOf(const Row& row) const;

    VirevidState& m_state;
    std::vector<Row> m_rows;
    // The rows by id, built when first asked for after the rows changed.
    mutable QHash<QUuid, int> m_rowById;
    mutable bool m_rowByIdValid = false;
    mutable int m_rowIndexBuildCount = 0;
    // The snapshot of the last pass for a note without facts of its own.
    MessageBubbleObservedState m_commonObserved;
    std::optional<QUuid> m_playingId;
    int m_freshStartCount = 0;
    bool m_observedRefreshScheduled = false;
};

// The rows a search shows: all of them while no query is given, otherwise
// the notes whose normal transcript or whose title holds the query. A note
// whose shown fields change is tested again on its own.
class HomeSearchFilterModel final : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the home list's notes as the search shows them")
public:
    explicit HomeSearchFilterModel(HomeMessageListModel& notes, QObject* parent = nullptr);

    // The run's answers decide; a note the run did not test, or that changed
    // since, is tested on its own. No run, or one without a query, shows
    // every note.
    void setSearch(const HomeSearchRun* run);
    int mapToNotesRow(int row) const;
    int rowOfNote(const QUuid& id) const;

Q_SIGNALS:
    // As the notes' own: the search's rows or the notes' start afresh.
    void everyRowGone();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    void forgetAnswer(const QUuid& id);
    // Whether the notes a run went over are the rows, in their order.
    bool searchedTheRows(const HomeSearchRun& run) const;
    // Whether the answers by row stand for this row.
    bool followsRow(int row) const;
    // The standing query's answer for the row's note; none when it is to be
    // tested.
    std::optional<bool> knownAnswer(int row) const;

    HomeMessageListModel& m_notes;
    std::optional<SearchTextQuery> m_query;
    mutable QHash<QUuid, bool> m_answers;
    // While the last run went over the rows as they stand, its answers by
    // row, read without a lookup; kUnknown for a note to test again.
    static constexpr char kUnknown = 2;
    mutable std::vector<char> m_answersByRow;
    bool m_answersFollowRows = false;
    bool m_hidingEveryRow = false;
};
