#pragma once

#include "state/library/recycle/PermanentDeletionOutcome.h"
#include "ui/mainwindow/RecycleBinMessageListModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class Clock;
class DialogService;
class RecycleBinActions;
class VirevidState;

// The dialog the Recycle Bin page shows.
struct RecycleBinAlert {
    enum class Kind { deleteConfirmation, notice, emptyConfirmation };

    Kind kind = Kind::notice;
    // The note a deletion confirmation is for: the id, not the note, so a
    // note that left the bin meanwhile is simply not found.
    QUuid messageId;
    // A notice's text, already localised.
    QString text;

    static RecycleBinAlert deleteConfirmation(const QUuid& id) { return {Kind::deleteConfirmation, id, {}}; }
    static RecycleBinAlert notice(const QString& text) { return {Kind::notice, {}, text}; }
    static RecycleBinAlert emptyConfirmation() { return {Kind::emptyConfirmation, {}, {}}; }

    // "delete-" and the id in upper case, "notice-" and the text, "empty".
    QString identity() const;
    bool operator==(const RecycleBinAlert&) const = default;
};

// The Recycle Bin page: the notes in the bin, playback, restoring, deleting
// one note for ever and emptying the bin, with their confirmations and
// notices. Its guards outlive a visit of the page: a restore or deletion
// started there keeps its note busy until the library answers. GUI thread.
class RecycleBinViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the application")
    Q_PROPERTY(RecycleBinMessageListModel* messages READ messages CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY countChanged)
    Q_PROPERTY(bool isEmptying READ isEmptying NOTIFY isEmptyingChanged)
    Q_PROPERTY(bool canEmpty READ canEmpty NOTIFY canEmptyChanged)
    Q_PROPERTY(QString navigationItemTitle READ navigationItemTitle CONSTANT)
    Q_PROPERTY(QString backTitle READ backTitle CONSTANT)
    Q_PROPERTY(QString retentionText READ retentionText CONSTANT)
    Q_PROPERTY(QString emptyTitle READ emptyTitle CONSTANT)
    Q_PROPERTY(QString emptyStateText READ emptyStateText CONSTANT)
    Q_PROPERTY(QString restoreTitle READ restoreTitle CONSTANT)
    Q_PROPERTY(QString deleteForeverTitle READ deleteForeverTitle CONSTANT)
    Q_PROPERTY(QString playTooltip READ playTooltip CONSTANT)
    Q_PROPERTY(QString stopTooltip READ stopTooltip CONSTANT)
public:
    // Everything outlives the view model.
    RecycleBinViewModel(VirevidState& state, RecycleBinActions& actions, Clock& clock, DialogService& dialogs,
                        QObject* parent = nullptr);
    ~RecycleBinViewModel() override;

    RecycleBinMessageListModel* messages() const { return m_messages.get(); }
    int count() const;
    bool isEmpty() const { return count() == 0; }
    QString countText() const;
    bool isEmptying() const { return m_isEmptying; }
    // Neither an emptying nor a single deletion runs.
    bool canEmpty() const;
    // The dialog shown last, until it is answered.
    const std::optional<RecycleBinAlert>& activeAlert() const { return m_activeAlert; }

    static QString navigationItemTitle();
    static QString backTitle();
    static QString retentionText();
    static QString emptyTitle();
    static QString emptyStateText();
    static QString restoreTitle();
    static QString deleteForeverTitle();
    static QString playTooltip();
    static QString stopTooltip();

    // The page appeared: the bin, the days left and the audio files are read again.
    Q_INVOKABLE void refresh();
    // Ids are the notes' ids as the list gives them; a note whose deletion
    // runs ignores all three.
    Q_INVOKABLE void togglePlayback(const QString& messageId);
    Q_INVOKABLE void restore(const QString& messageId);
    Q_INVOKABLE void deleteForever(const QString& messageId);
    Q_INVOKABLE void emptyRecycleBin();

Q_SIGNALS:
    void countChanged();
    void isEmptyChanged();
    void isEmptyingChanged();
    void canEmptyChanged();

private:
    void present(const RecycleBinAlert& alert);
    void answer(const RecycleBinAlert& alert, quint64 generation, int button);
    void presentNotice(const QString& text);
    void showOutcome(PermanentDeletionOutcome outcome);
    void startPermanentDeletion(const QUuid& id);
    void startEmptying();
    void setEmptying(bool emptying);
    void updateCanEmpty();
    void countMayHaveChanged();
    // Nobody awaits them; they hold the view model weakly.
    static QCoro::Task<> runPermanentDeletion(QPointer<RecycleBinViewModel> self, QUuid id);
    // The restore awaits its save; its failure shows the notice once the index answered.
    static QCoro::Task<> runRestore(QPointer<RecycleBinViewModel> self, QUuid id);
    static QCoro::Task<> runEmptying(QPointer<RecycleBinViewModel> self);

    VirevidState& m_state;
    RecycleBinActions& m_actions;
    DialogService& m_dialogs;
    std::unique_ptr<RecycleBinMessageListModel> m_messages;
    std::optional<RecycleBinAlert> m_activeAlert;
    quint64 m_alertGeneration = 0;
    bool m_isEmptying = false;
    bool m_canEmpty = true;
    int m_count = 0;
};
