#pragma once

#include "state/MessageBubbleObservedState.h"
#include "core/Clock.h"
#include "core/OneShotTimers.h"
#include "library/record/Message.h"
#include "text/CharacterRange.h"
#include "ui/design/SegmentLink.h"
#include "ui/notecard/CardAccessibilitySource.h"
#include "ui/notecard/MessageBubbleTextCache.h"
#include "ui/notecard/NoteCardControls.h"
#include "ui/notecard/NoteCardTimestamps.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroFwd>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Announcer;
class AudioMetadataFetcher;
class DialogService;
class Pasteboard;
class SettingsStore;
struct VocabularyReplacementRule;
class VirevidState;
enum class MessageTranscriptionStatus;
enum class TranscriptExportFormat;

// The styled text of a card: the displayed text, whether it is a working
// placeholder (drawn muted, without links), and a "segment://" link per timed
// line, ranges in user-perceived characters of the text.
struct NoteCardStyledText {
    struct Link {
        CharacterRange range;
        QString address;
        bool operator==(const Link&) const = default;
    };
    QString text;
    bool isPlaceholder = false;
    QList<Link> links;
    bool operator==(const NoteCardStyledText&) const = default;
};

// A play-from-this-sentence action of the screen reader.
struct SentencePlaybackAction {
    int position = 0;
    QString name;
    double startTime = 0;
    bool operator==(const SentencePlaybackAction&) const = default;
};

// Whether the note's edit is the user's own: not empty, not the raw text, and
// not what the vocabulary rules alone make of the raw text.
bool hasHandEditedTranscript(const Message& note, const QList<VocabularyReplacementRule>& rules);

// The whole duration, truncated to seconds, as "mm:ss" with the minutes
// uncapped (3725.9 s is "62:05"); a duration that is not a finite number,
// or a negative one, is "00:00".
QString formatPlaybackDuration(double seconds);

// The card of one note in the home list: what it is made of, its view state,
// the rules derived from the note and the state, the upkeep of its timed line
// ranges and styled text, whether its note is being worked on, stop and
// retry, playback with the spoken line highlighted, activation and the
// screen reader's sentence actions. It watches its note; the app-wide state
// reaches it through `observed`, which the list recomputes, and is read live
// otherwise. GUI thread; commands never throw. Design notes: docs/design/note-card.md.
class NoteCardViewModel : public QObject, public CardAccessibilitySource {
    Q_OBJECT
    Q_INTERFACES(CardAccessibilitySource)
    QML_ELEMENT
    QML_UNCREATABLE("made by the home list for each card")
    Q_PROPERTY(QString noteId READ noteId CONSTANT)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString timestamp READ timestamp NOTIFY changed)
    Q_PROPERTY(int textArea READ textArea NOTIFY changed)
    Q_PROPERTY(QString shownText READ shownText NOTIFY changed)
    Q_PROPERTY(bool shownTextIsPlaceholder READ shownTextIsPlaceholder NOTIFY changed)
    // The timed lines' links: a list of {start, end, address}, in user-perceived characters.
    Q_PROPERTY(QVariantList links READ links NOTIFY changed)
    Q_PROPERTY(bool hasLinks READ hasLinks NOTIFY changed)
    Q_PROPERTY(int highlightStart READ highlightStart NOTIFY highlightChanged)
    Q_PROPERTY(int highlightEnd READ highlightEnd NOTIFY highlightChanged)
    Q_PROPERTY(QStringList liveParagraphs READ liveTranscriptionParagraphs NOTIFY changed)
    Q_PROPERTY(bool isWorking READ isCardWorking NOTIFY changed)
    Q_PROPERTY(bool canStop READ canStopTranscription NOTIFY changed)
    Q_PROPERTY(bool canRetry READ canRetryTranscription NOTIFY changed)
    Q_PROPERTY(bool retryDisabled READ isRetryButtonDisabled NOTIFY changed)
    Q_PROPERTY(QString retryHelp READ retryHelpText NOTIFY changed)
    Q_PROPERTY(QString statusHeadline READ statusHeadline NOTIFY changed)
    Q_PROPERTY(QString statusDetail READ statusDetailText NOTIFY changed)
    Q_PROPERTY(QString statusNotice READ statusNoticeText NOTIFY changed)
    Q_PROPERTY(bool playing READ isPlaying NOTIFY changed)
    Q_PROPERTY(bool audioPaused READ isAudioPaused NOTIFY changed)
    Q_PROPERTY(bool loadingAudio READ isLoadingAudio NOTIFY changed)
    Q_PROPERTY(bool showsAudioRow READ audioFileExists NOTIFY changed)
    Q_PROPERTY(QString durationText READ durationText NOTIFY changed)
    Q_PROPERTY(bool showsViewFullTranscript READ showsViewFullTranscript NOTIFY changed)
    Q_PROPERTY(bool fadesInFinalText READ fadesInFinalText NOTIFY changed)
    // The actions' view state.
    Q_PROPERTY(bool hovered READ isHovered NOTIFY changed)
    Q_PROPERTY(bool copyIconFilled READ isCopyIconFilled NOTIFY changed)
    Q_PROPERTY(bool showLoading READ showLoading NOTIFY changed)
    Q_PROPERTY(bool asksTranslationTarget READ asksTranslationTarget NOTIFY changed)
    // The target picker that `asksTranslationTarget` shows: its heading; its
    // languages come from translationTargetsForView when it opens.
    Q_PROPERTY(QString translationTargetHeading READ translationTargetHeading CONSTANT)
    Q_PROPERTY(bool editing READ isEditing NOTIFY changed)
    Q_PROPERTY(QString editBuffer READ editBuffer WRITE setEditBuffer NOTIFY changed)
    Q_PROPERTY(QString editTitleBuffer READ editTitleBuffer WRITE setEditTitleBuffer NOTIFY changed)
    // The text's line limit; 0 for none.
    Q_PROPERTY(int lineLimit READ textLineLimit NOTIFY changed)
    // The sections below the text.
    Q_PROPERTY(bool showsTranslation READ showsTranslationResult NOTIFY changed)
    Q_PROPERTY(QStringList translatedParagraphs READ translatedParagraphs NOTIFY changed)
    Q_PROPERTY(bool showsTranslatingIndicator READ showsTranslatingIndicator NOTIFY changed)
    Q_PROPERTY(bool showsTranslationFailure READ showsTranslationFailure NOTIFY changed)
    // The remembered failure as the failure view takes it; no kind while none applies.
    Q_PROPERTY(TranslationFailureKindValue translationFailure READ translationFailure NOTIFY changed)
    Q_PROPERTY(QString translationFailureText READ translationFailureText NOTIFY changed)
    // The header, title line, notices and offers as the card's rules give
    // them, in the plain values the views take (see NoteCardPresentation.cpp).
    Q_PROPERTY(bool workingHeader READ showsWorkingHeader NOTIFY changed)
    Q_PROPERTY(bool showsButtonRow READ showsButtonRowForView NOTIFY changed)
    Q_PROPERTY(QVariantMap toolbar READ toolbarForView NOTIFY changed)
    Q_PROPERTY(QVariantMap titleLine READ titleLineForView NOTIFY changed)
    Q_PROPERTY(QVariantMap importNotice READ importNoticeForView NOTIFY changed)
    Q_PROPERTY(QVariantMap errorNotice READ errorNoticeForView NOTIFY changed)
    Q_PROPERTY(QVariantMap polishingNotice READ polishingNoticeForView NOTIFY changed)
    Q_PROPERTY(QVariantMap restartOffer READ restartOfferForView NOTIFY changed)
    Q_PROPERTY(bool showsRestartOffer READ showsRestartOfferForView NOTIFY changed)
    Q_PROPERTY(QString videoThumbnail READ videoThumbnailForView NOTIFY changed)
    Q_PROPERTY(QString playbackHelp READ playbackHelpText NOTIFY changed)
    Q_PROPERTY(QString editTitlePlaceholder READ editTitlePlaceholder CONSTANT)
public:
    // What the text area shows, in order of precedence.
    enum TextArea {
        AudioImportProblem,
        VideoImportProblem,
        Playing,
        LivePreview,
        WorkingPlaceholder,
        WorkingText,
        FailedOrNoSpeech,
        Interrupted,
        Polishing,
        Ready,
    };
    Q_ENUM(TextArea)

    struct Services {
        VirevidState& state;
        TimerSource& timers;
        DialogService& dialogs;
        SettingsStore& settings;
        // Learns the duration of a note's audio; none where it is not wired.
        AudioMetadataFetcher* audioMetadata = nullptr;
        std::function<void()> onShowDetailedView;
        // Empty while speaker identification does not exist here.
        std::function<void()> onIdentifySpeakers;
        // The general clipboard; none copies nothing.
        Pasteboard* pasteboard = nullptr;
        // Where the screen reader's "Copied" is announced; none announces nothing.
        Announcer* announcer = nullptr;
        // Opens the speakers a note already has; that needs no identification,
        // so it is there even where identification is not.
        std::function<void()> onShowSpeakers = {};
    };
    enum class CopyType { text, timestamp };
    Q_ENUM(CopyType)

    // Audio longer than this prefers the detail page.
    static constexpr double kDetailedViewDurationThreshold = 180;
    // The deferred parse waits this long after its trigger last changed.
    static constexpr int kSentenceParseDelayMs = 300;
    // At most this many sentence actions, each named with at most this many
    // characters of its sentence.
    static constexpr int kMaximumSentenceActions = 30;
    static constexpr int kSentenceActionNameLimit = 40;

    NoteCardViewModel(Services services, std::shared_ptr<Message> note, MessageBubbleObservedState observed,
                      QString highlightText, QObject* parent = nullptr);
    ~NoteCardViewModel() override;

    const std::shared_ptr<Message>& message() const { return m_note; }
    const MessageBubbleObservedState& observed() const { return m_observed; }
    // A new snapshot from the list: the card renders again only when it differs.
    void setObserved(const MessageBubbleObservedState& observed);
    const QString& highlightText() const { return m_highlightText; }
    void setHighlightText(const QString& text);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);
    // The list's equality: the same note object, the same state object, equal
    // snapshots and equal search texts; nothing else counts.
    bool isSameCard(const Message& note, const VirevidState& state, const MessageBubbleObservedState& observed,
                    const QString& highlightText) const;

    // View state.
    bool isPlaying() const { return m_isPlaying; }
    bool isAudioPaused() const { return m_isAudioPaused; }
    bool isLoadingAudio() const { return m_isLoadingAudio; }
    double audioDuration() const { return m_audioDuration; }
    bool isEditing() const { return m_isEditing; }
    void setEditing(bool editing);
    bool showRawText() const { return m_showRawText; }
    void setShowRawText(bool show);
    const std::optional<CharacterRange>& currentHighlightRange() const { return m_currentHighlightRange; }
    const QList<TimestampRangeEntry>& timestampRanges() const { return m_timestampRanges; }
    const std::optional<QString>& timestampRangesText() const { return m_timestampRangesText; }
    bool didParseTimestamps() const { return m_didParseTimestamps; }
    const std::optional<NoteCardStyledText>& cachedBaseAttributedString() const { return m_styledText; }

    // Derived rules.
    bool hasCleanedVersion() const;
    QString displayedText();
    bool timestampsBelongToDisplayedText() const;
    QList<TimestampRangeEntry> validTimestampRanges();
    std::optional<CharacterRange> highlightedTimestampRange() const;
    bool prefersDetailPage();
    bool hasFinalText() const;
    bool showsTimestampLinks();
    bool isMeetingBeingReTranscribed() const;
    bool isStalePlaceholder() const;
    bool audioFileExists() const;

    // Timed line ranges and the styled text.
    void rebuildBaseAttributedString();
    void refreshTimestampRanges(const std::optional<QString>& timestampedText);
    void handleTextChange();
    // Schedules the deferred parse for the current trigger; a change of the
    // trigger (timed lines, streaming) while it waits starts it over.
    void scheduleSentenceParse();
    bool isSentenceParsePending() const { return m_parseTimer != nullptr; }
    // The card came on screen.
    void appeared();

    // Status, stop and retry.
    bool isCardWorking() const;
    bool canStopTranscription() const;
    void stopTranscription();
    bool canRetryTranscription() const;
    bool isRetryButtonDisabled() const;
    QString retryHelpText() const;
    void retryTranscription();
    void confirmReTranscription();
    void confirmMeetingReTranscription();
    // What the status view shows: the headline, the failure detail of a
    // failed note and the notice of the last retry.
    QString statusHeadline() const;
    std::optional<QString> statusFailureDetail() const;
    std::optional<QString> statusRetryNotice() const;

    // Playback.
    void togglePlayback();
    void startPlayback();
    void playFromTimestamp(double seconds);
    void clearPlaybackStateUnlessPlaying();
    void loadAudioDuration();
    // The clock ticker is needed while the note plays or a highlight shows.
    bool needsPlaybackTicker() const;
    void handlePlaybackTick(double seconds);
    void updatePlaybackHighlight(double seconds);
    QString durationText() const;

    // For the view.
    QString noteId() const;
    QString heading() const;
    QString timestamp() const;
    int textArea();
    QString shownText();
    bool shownTextIsPlaceholder();
    QVariantList links();
    bool hasLinks() const { return m_styledText && !m_styledText->links.isEmpty(); }
    int highlightStart() const;
    int highlightEnd() const;
    QString statusDetailText() const { return statusFailureDetail().value_or(QString()); }
    QString statusNoticeText() const { return statusRetryNotice().value_or(QString()); }
    bool showsViewFullTranscript();
    // The final text fades in where the working placeholder stood.
    bool fadesInFinalText() const;
    Q_INVOKABLE void toggle() { togglePlayback(); }
    Q_INVOKABLE void stop();
    Q_INVOKABLE void retry() { retryTranscription(); }
    Q_INVOKABLE void activate() { activateCard(); }
    Q_INVOKABLE void openDetail();
    Q_INVOKABLE void cameOnScreen() { appeared(); }
    // A click on a "segment://" link plays from its time; other links do nothing.
    Q_INVOKABLE void openLink(const QString& address);
    Q_INVOKABLE void tick(double seconds) { handlePlaybackTick(seconds); }
    Q_INVOKABLE void placeholderShown() { m_showedPlaceholder = true; }
    Q_INVOKABLE void finalTextShown() { m_showedPlaceholder = false; }
    // The list's snapshot as the role hands it over.
    Q_INVOKABLE void setObservedValue(const QVariant& observed);
    Q_INVOKABLE void setHighlight(const QString& text) { setHighlightText(text); }

    // Live views, activation and the screen reader's sentence actions.
    QStringList liveTranscriptionParagraphs() const;
    void activateCard();
    QList<SentencePlaybackAction> sentencePlaybackActions();

    // View state of the actions.
    bool isHovered() const { return m_isHovered; }
    // The pointer entered or left; taken on a later turn of the event loop,
    // and only when it differs.
    void setHovered(bool hovered);
    bool isCopyIconFilled() const { return m_isCopyIconFilled; }
    CopyType copyType() const { return m_copyType; }
    bool showLoading() const { return m_showLoading; }
    bool asksTranslationTarget() const { return m_asksTranslationTarget; }
    const QString& editBuffer() const { return m_editBuffer; }
    void setEditBuffer(const QString& text);
    const QString& editTitleBuffer() const { return m_editTitleBuffer; }
    void setEditTitleBuffer(const QString& text);
    // What the speaker entry does for this note: show the speakers it has,
    // or identify them; empty when it can do neither.
    const std::function<void()>& speakerAction() const;
    bool canActOnSpeakers() const { return static_cast<bool>(speakerAction()); }

    // Copy, delete and the inline edit.
    void copyDisplayedText();
    void showCopiedFeedback();
    void confirmDelete();
    // The user's Save: the edit is in the note at once, and the card closes,
    // or shows its alert, once the index has answered; a second Save
    // meanwhile does nothing.
    void saveInlineEdit();
    void cancelInlineEdit();
    void beginInlineEdit();
    // Audio export and copy with timestamps.
    void exportNoteAudio();
    void copyWithTimestamps();
    void finishTimestampCopy(const std::optional<QString>& timestampedText);
    void showAudioExportFailure(const QString& description);
    // Import recovery and the system speech restart.
    void retryAudioImport();
    void retryVideoImport();
    void chooseAnotherVideo();
    void requestAppRestart();
    // The more-actions menu's own effects.
    void toggleCleanedOriginal();
    void startPolish();
    void copyTranslation();
    void translateNote();
    void translateNoteTo(const QString& languageCode);
    void pickTranslationTarget(const QString& languageCode);
    void dismissTranslationTargetPicker();
    static QString translationTargetHeading();
    void exportAs(TranscriptExportFormat format);
    void identifySpeakers();

    // The sections below the text.
    bool showsTranslationResult();
    QStringList translatedParagraphs() const;
    bool showsTranslatingIndicator() const;
    bool showsTranslationFailure() const;
    // The text area's line limit: ten for a note read in the detail page, 0 for none.
    int textLineLimit();
    // A click on the final or playing text opens a long note's detail page.
    void openDetailIfLong();
    TranslationFailureKindValue translationFailure() const;
    QString translationFailureText() const { return translationFailure().message(); }

    // The actions for the view.
    Q_INVOKABLE void setHoveredFromView(bool hovered) { setHovered(hovered); }
    Q_INVOKABLE void copy() { copyDisplayedText(); }
    Q_INVOKABLE void deleteNote() { confirmDelete(); }
    Q_INVOKABLE void beginEdit() { beginInlineEdit(); }
    Q_INVOKABLE void saveEdit() { saveInlineEdit(); }
    Q_INVOKABLE void cancelEdit() { cancelInlineEdit(); }
    Q_INVOKABLE void exportAudio() { exportNoteAudio(); }
    Q_INVOKABLE void copyTimestamps() { copyWithTimestamps(); }
    Q_INVOKABLE void retryImport() { retryAudioImport(); }
    Q_INVOKABLE void retryVideo() { retryVideoImport(); }
    Q_INVOKABLE void chooseVideo() { chooseAnotherVideo(); }
    Q_INVOKABLE void restartApp() { requestAppRestart(); }
    // The failure view's Retry: the translation with the saved target.
    Q_INVOKABLE void retryTranslation() { translateNote(); }
    Q_INVOKABLE void pickTarget(const QString& languageCode) { pickTranslationTarget(languageCode); }
    // The picker's languages in the order it lists them: {code, name, usable}.
    Q_INVOKABLE QVariantList translationTargetsForView();
    // The popover closed, or its anchor left the screen.
    Q_INVOKABLE void dismissTargetPicker() { dismissTranslationTargetPicker(); }
    Q_INVOKABLE void clickText() { openDetailIfLong(); }

    // The state the card was made with.
    VirevidState& state() const { return m_services.state; }
    // For the views.
    bool showsWorkingHeader();
    bool showsButtonRowForView();
    QVariantMap toolbarForView();
    QVariantMap titleLineForView();
    QVariantMap importNoticeForView();
    QVariantMap errorNoticeForView();
    QVariantMap polishingNoticeForView();
    QVariantMap restartOfferForView();
    bool showsRestartOfferForView();
    QString videoThumbnailForView() const;
    QString playbackHelpText() const;
    static QString editTitlePlaceholder();
    // The menus are built when they open, not on every change of the card.
    Q_INVOKABLE QVariantList menuEntries(bool contextMenu);
    Q_INVOKABLE void runMenuEntry(bool contextMenu, const QString& id);
    // A button of the header's row, a notice or the restart offer, by the
    // group it shows in ("toolbar", "notice", "restart") and its id; a
    // disabled one does nothing.
    Q_INVOKABLE void runButton(const QString& group, const QString& id);

    // The screen reader's card.
    QString accessibleLabel() override;
    QString accessibleValue() override;
    QList<CardAccessibilitySource::Action> accessibleActions() override;
    void performAccessibleAction(const QString& id) override;
    bool accessibleIsContainer() override { return m_isEditing; }

Q_SIGNALS:
    // Anything the card shows may have changed; emitted only on a real change.
    void changed();
    void highlightChanged();
    void tickerNeedChanged();

private:
    void noteFieldChanged(Message::Field field);
    void playingNoteChanged();
    void setPlaybackFlags(bool playing, bool paused, bool loading);
    void setHighlightRange(std::optional<CharacterRange> range);
    void runSentenceParse(const SentenceParseTrigger& trigger);
    SentenceParseTrigger parseTrigger() const;
    void runNoteReTranscription();
    void runMeetingReTranscription();
    // Watches the playback clock exactly while the ticker is needed.
    void updateTicker();
    void setCopyIconFilled(bool filled);
    void setCopyType(CopyType type);
    void setShowLoading(bool loading);
    void setAsksTranslationTarget(bool asks);
    // Clears the clipboard and puts the text on it.
    void putOnPasteboard(const QString& text);
    void closeInlineEdit();
    void showInlineEditFailure();
    // The key of the inline edit's flush and draft in the registry of open edits.
    QString draftKey() const;
    void registerInlineEditFlush();
    // Stores the open edit's title and text, then closes it, or keeps it
    // with an alert when a save failed.
    static QCoro::Task<void> commitInlineEdit(QPointer<NoteCardViewModel> self, bool awaitSaves);
    // The card's alert for a playback that failed, a turn later; `userText`
    // empty when the failure has no text of its own.
    void showPlaybackFailure(const QString& userText);
    // The app marked a note as the last one copied.
    void lastCopiedChanged();
    // The library holds the note outside the Recycle Bin.
    bool isInLibrary() const;
    void writeAudioExport(const QString& source, const QString& destination);
    // A started translation of a long note is read in the detail page.
    void followTranslationStart(int outcome);

    Services m_services;
    std::shared_ptr<Message> m_note;
    MessageBubbleObservedState m_observed;
    QString m_highlightText;
    bool m_reduceMotion = false;
    MessageBubbleTextCache m_textCache;
    bool m_showedPlaceholder = false;

    bool m_isPlaying = false;
    bool m_isAudioPaused = false;
    bool m_isLoadingAudio = false;
    double m_audioDuration = 0;
    bool m_isEditing = false;
    // The user's Save of the inline edit awaits the index.
    bool m_inlineSaveInFlight = false;
    bool m_showRawText = false;
    bool m_isHovered = false;
    bool m_isCopyIconFilled = false;
    CopyType m_copyType = CopyType::text;
    bool m_showLoading = false;
    bool m_asksTranslationTarget = false;
    QString m_editBuffer;
    QString m_editTitleBuffer;
    // One reset per copy, none cancelled by a later copy.
    OneShotTimers m_copiedFeedbackResets;
    std::optional<CharacterRange> m_currentHighlightRange;
    QList<TimestampRangeEntry> m_timestampRanges;
    std::optional<QString> m_timestampRangesText;
    bool m_didParseTimestamps = false;
    bool m_isParsingTimestamps = false;
    std::optional<NoteCardStyledText> m_styledText;
    std::optional<SentenceParseTrigger> m_parseTrigger;
    std::unique_ptr<TimerSource::Timer> m_parseTimer;
    QList<QMetaObject::Connection> m_connections;
    QMetaObject::Connection m_ticker;
};
