#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class Message;
class NoteCardViewModel;
class VirevidState;

// Which situation a card is in, in order of precedence: an import problem
// wins over playback, playback over work, work over a failed status, a failed
// status over an interrupted placeholder, and that over polishing.
enum class CardNoticeKind {
    audioImportProblem,
    videoImportProblem,
    working,
    failedOrNoSpeech,
    interrupted,
    polishing,
    ready,
};

// One button of a card: an icon button of the header (its help text is its
// tooltip) or a labelled button of a notice. `perform` holds the card weakly
// and does nothing once the card is gone.
struct NoteCardButton {
    QString id;
    QString symbol;
    // Empty for an icon button.
    QString label;
    QString help;
    bool disabled = false;
    bool destructive = false;
    std::function<void()> perform;
};

// The text area's notice for an import that needs the user.
struct ImportRecoveryNotice {
    QString icon;
    QString title;
    QString detail;
    QList<NoteCardButton> buttons;
};

// The notice of a working placeholder that nothing works on any more.
struct TranscriptionErrorNotice {
    QString text;
    std::optional<QString> retryNotice;
};

// The notice shown while the language model cleans the transcript up.
struct PolishingNotice {
    QString symbol;
    QString title;
    // The note's text as it stands, shown muted.
    QString text;
};

// All GUI thread; recomputed from the note, the state and the card on every
// call. `state` is the app-wide state the card was made with.
CardNoticeKind cardNoticeKind(NoteCardViewModel& card);
// What the screen reader calls the card's state; none for a ready card.
std::optional<QString> cardStatusName(NoteCardViewModel& card);
// The card's spoken value, its parts joined by line breaks; may be empty.
QString cardAccessibilityValue(NoteCardViewModel& card, const VirevidState& state);

QString audioImportTitle(const Message& note);
// The note's failure detail, else the import's own error when it is safe to
// show, else the guidance.
QString audioImportDetail(const Message& note);
QString videoImportTitle(const Message& note);
QString videoImportDetail(const Message& note);

// What the user can do about the note's import problem, in order: Retry of
// the audio import while its staged media is kept; for a video, Retry when
// it can be retried, else Choose Another Video… when it is unrecoverable;
// then Delete. Each carries its label, and a help text only when the part
// behind it does not exist here (it is then disabled). Empty without a problem.
QList<NoteCardButton> importRecoveryButtons(NoteCardViewModel& card, const VirevidState& state);
// None unless the note has that kind of import problem.
std::optional<ImportRecoveryNotice> audioImportRecoveryNotice(NoteCardViewModel& card, const VirevidState& state);
std::optional<ImportRecoveryNotice> videoImportRecoveryNotice(NoteCardViewModel& card, const VirevidState& state);
// The icon buttons that replace the card's toolbar while an import problem
// lasts; empty without one.
QList<NoteCardButton> importRecoveryActionRow(NoteCardViewModel& card, const VirevidState& state);

TranscriptionErrorNotice transcriptionErrorNotice(const Message& note);
PolishingNotice polishingNotice(const Message& note);

// The offer to restart the application for the system speech recogniser.
bool showsAppleSpeechRestartButton(NoteCardViewModel& card);
std::optional<NoteCardButton> appleSpeechRestartButton(NoteCardViewModel& card, const VirevidState& state);
