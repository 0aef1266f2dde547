#pragma once

#include "core/Clock.h"
#include "core/OneShotTimers.h"
#include "library/record/TranscriptMediaAvailability.h"
#include "ui/detail/DetailSpeakers.h"
#include "ui/detail/SpeakerRerunConfirmation.h"
#include "ui/speakerview/SpeakerCountMenuItems.h"
#include "ui/speakerview/SpeakerEditUndo.h"
#include "ui/speakerview/SpeakerUndoToastModifier.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Announcer;
class DetailedTranscriptionViewModel;
class DialogService;
class DiarizationManager;
class DiarizationNoteHost;
class Message;
class SpeakerModelInstallation;
class SpeakerTranscriptViewModel;
class VirevidState;
struct DiarizationManagerAlignedSegment;
struct TranscriptSegment;

// The detail page's speaker identification: the speaker button's label and
// popover worked out from the note's capability, the runs with their re-run
// confirmation and timestamp preparation, the recovery of lost audio, the
// switch to the speaker view and the undo of speaker edits. Owned by its
// page, which it reads and sets once attached. GUI thread.
class DetailPageSpeakers final : public QObject, public DetailSpeakers {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with the note's page")
    Q_PROPERTY(LabelKind labelKind READ labelKind NOTIFY changed)
    Q_PROPERTY(QString labelSymbol READ labelSymbol NOTIFY changed)
    // A speakerProgressText, or nothing while the phase has no phrase.
    Q_PROPERTY(QVariant progressText READ progressTextVariant NOTIFY changed)
    // The manager's fraction while it downloads or identifies, else nothing.
    Q_PROPERTY(QVariant progress READ progressVariant NOTIFY changed)
    Q_PROPERTY(bool allowsText READ allowsText NOTIFY changed)
    Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY changed)
    // The page's width, as its layout keeps it.
    Q_PROPERTY(double pageWidth READ pageWidth WRITE setPageWidth NOTIFY changed)
    Q_PROPERTY(QString popoverMessage READ capabilityPopoverText NOTIFY changed)
    Q_PROPERTY(PopoverAction popoverAction READ popoverAction NOTIFY changed)
    Q_PROPERTY(QString popoverActionTitle READ popoverActionTitle NOTIFY changed)
    Q_PROPERTY(bool isPreparingSpeakerTimestamps READ isPreparingSpeakerTimestamps NOTIFY changed)
    // The undo toast of the speaker view's edits.
    Q_PROPERTY(SpeakerUndoToastModifier* undoToast READ undoToast CONSTANT)
    // The speaker view's "Not right?" link: a re-run with the chosen count,
    // usable while the page's re-run entry is.
    Q_PROPERTY(SpeakerRerunMenu* rerunMenu READ rerunMenu CONSTANT)
public:
    enum LabelKind { SymbolLabel, ProgressLabel, RingLabel };
    Q_ENUM(LabelKind)
    enum PopoverAction { NoAction, ProgressAction, LocateVideoAction, RestoreVideoAction, LocateAudioAction, RetryAction };
    Q_ENUM(PopoverAction)

    struct Services {
        VirevidState& state;
        DiarizationManager& diarization;
        DiarizationNoteHost& notes;
        const SpeakerModelInstallation& speakerModel;
        DialogService& dialogs;
        TimerSource& timers;
        Announcer* announcer = nullptr;
        // How the note's media are found and checked.
        MediaAvailabilityContext media;
        // A meeting's stored segments; none without a stored transcript.
        std::function<std::optional<QList<TranscriptSegment>>(const QUuid& sessionID)> meetingSegments;
        // The page can show the speaker-attributed transcript; off, the page
        // identifies speakers but never switches to a view it lacks.
        bool showsSpeakerView = false;
    };

    DetailPageSpeakers(Services services, std::shared_ptr<Message> note, QObject* parent = nullptr);
    ~DetailPageSpeakers() override;

    // A second view of the note by speaker, shown in the place of the
    // page's own (the video page's speaker pane): rows of its own, whose
    // renames, merges and moves go through the manager as the page's do,
    // and an undo toast of its own, gone when the note's speakers are
    // identified, whose undo log names `logContext`. The caller owns both,
    // lets the rows go first and both before this part.
    struct SpeakerView {
        std::unique_ptr<SpeakerUndoToastModifier> undoToast;
        std::unique_ptr<SpeakerTranscriptViewModel> rows;
    };
    SpeakerView makeSpeakerView(const QString& logContext);

    // DetailSpeakers.
    void attachPage(DetailedTranscriptionViewModel& page) override;
    bool hasSpeakerView() const override { return m_services.showsSpeakerView; }
    bool canIdentifySpeakers() const override { return true; }
    SpeakerLabelCapabilityState capabilityState(bool showSpeakerView) const override;
    void startSpeakerIdentification(std::optional<int> expectedSpeakers, bool isRerun) override;
    void toggleSpeakerView() override;
    QString capabilityPopoverText() const override;
    QString progressText() const override { return accessibilityValue(); }

    // The whole capability, with the note's media.
    SpeakerLabelCapability capability() const;
    LabelKind labelKind() const;
    QString labelSymbol() const;
    QVariant progressTextVariant() const;
    QVariant progressVariant() const;
    bool allowsText() const;
    QString accessibilityValue() const;
    std::optional<QString> percentText() const;
    double pageWidth() const { return m_pageWidth; }
    void setPageWidth(double width);
    PopoverAction popoverAction() const;
    QString popoverActionTitle() const;
    bool isPreparingSpeakerTimestamps() const { return m_isPreparingSpeakerTimestamps; }
    const std::optional<SpeakerRerunConfirmation::Snapshot>& speakerResetConfirmedSnapshot() const {
        return m_confirmedSnapshot;
    }
    // The latest undoable speaker edit, while its toast shows.
    const std::optional<SpeakerEditUndo>& speakerUndo() const;
    SpeakerUndoToastModifier* undoToast() const { return m_undoToast.get(); }
    SpeakerRerunMenu* rerunMenu() const { return m_rerunMenu.get(); }
    // The meeting's remote speech lacks sentence timings while Parakeet (or
    // no known backend) is chosen: a re-run is better after re-transcribing.
    bool meetingNeedsRetranscribeHint() const;

    // Asks first when the run would reset the user's speaker names or
    // corrections, then flushes open edits and starts the run; returns at
    // once.
    void runSpeakerIdentification(std::optional<int> speakerCount, bool isRerun);
    // The popover's button: closes the popover, then acts.
    Q_INVOKABLE void triggerPopoverAction();
    Q_INVOKABLE void retrySpeakerIdentification();
    Q_INVOKABLE void locateSpeakerAudio();
    Q_INVOKABLE void locateSpeakerVideo();
    Q_INVOKABLE void restoreSpeakerVideoAudio();
    // The speaker view reports an undoable edit, which replaces any earlier
    // one; the undo toast's action restores it (or finds it stale) and logs.
    void speakerEditUndoable(const SpeakerEditUndo& undo);
    // The undo awaits its save; its log line comes with the answer.
    void undoSpeakerEdit(const SpeakerEditUndo& undo, const QString& logContext = {});
    static QCoro::Task<> logUndoOnceAnswered(QCoro::Task<SpeakerEditUndo::RestoreOutcome> restoring, QString kind,
                                             QUuid noteID, QString logContext);
    // The speaker view's move of pieces to another speaker, saved through
    // the manager; and whether the note's speakers may be edited now.
    QCoro::Task<bool> applySpeakerMove(const QList<DiarizationManagerAlignedSegment>& pieces,
                                       const QString& targetSpeakerId);
    bool speakerEditsBlocked() const;

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<void> performSpeakerIdentification(QPointer<DetailPageSpeakers> self,
                                                          std::optional<int> speakerCount, bool isRerun);
    static QCoro::Task<void> relinkSpeakerAudio(QPointer<DetailPageSpeakers> self, QUrl url);
    void finishMediaStep(const std::optional<QString>& failure);
    static QCoro::Task<void> restoreSpeakerAudioFromVideo(QPointer<DetailPageSpeakers> self,
                                                          std::optional<QUrl> url, bool guarded);
    void beginRun(std::optional<int> speakerCount, bool isRerun);
    void finishSpeakerIdentification();
    void failWith(const std::optional<QString>& text, const QString& announced);
    void setPreparing(bool preparing);
    void notify();
    std::unique_ptr<SpeakerUndoToastModifier> makeUndoToast(const QString& logContext);
    void wireSpeakerEdits(SpeakerTranscriptViewModel& view, SpeakerUndoToastModifier& undoToast);
    void later(std::function<void()> action);
    bool audioAvailable() const;

    Services m_services;
    std::shared_ptr<Message> m_note;
    QPointer<DetailedTranscriptionViewModel> m_page;
    double m_pageWidth = 0;
    bool m_isPreparingSpeakerTimestamps = false;
    std::optional<SpeakerRerunConfirmation::Snapshot> m_confirmedSnapshot;
    std::unique_ptr<SpeakerUndoToastModifier> m_undoToast;
    std::unique_ptr<SpeakerRerunMenu> m_rerunMenu;
    // Turns the page waits for: alerts and follow-ups, dropped with it.
    OneShotTimers m_later;
};
