#pragma once

#include "core/OpenEditDraft.h"

#include <QString>

#include <functional>
#include <optional>

class Announcer;
class DialogService;
class InFlightEditFlusher;
class Pasteboard;

// Why an editor of a note's text commits: the user saved it, the view that
// hosts it went away with the editor open, or a flush of the open edits
// (quit, a speaker run) asked it to finish.
enum class EditCommitOccasion { save, leave, flush };

// How an editor ends when its save is refused because the note's text was
// replaced while it was open (a re-transcription, a polish). The decision is
// pure; the rest acts on it through the services. GUI thread.
namespace ReplacedTextDraft {

struct RefusedSave {
    enum class Kind {
        // The editor stays open with the draft and an alert explains why;
        // the flag says the alert offers Copy (offersCopy).
        keepDraftAndExplain,
        // The draft goes to the clipboard and the editor closes; the flag
        // says a toast and an announcement tell the user so (tellsUser).
        copyToClipboardAndClose,
        // The editor closes and the draft, blank or unchanged, is dropped.
        closeEditor,
    };
    Kind kind = Kind::closeEditor;
    bool flag = false;

    bool operator==(const RefusedSave&) const = default;
    // "keepDraftAndExplain(offersCopy: true)", "copyToClipboardAndClose(tellsUser: false)", "closeEditor".
    QString logForm() const;
};

// The draft is not blank and differs from the text the editor began with,
// both trimmed of whitespace at either end.
bool hasUnsavedText(const QString& draft, const QString& startingText);
RefusedSave refusedSaveOutcome(const QString& draft, const QString& startingText, EditCommitOccasion occasion);

// An open editor's draft changed: the registry keeps it for a forced exit
// while it has unsaved text, and drops it once it says nothing new.
void keepForForcedExit(InFlightEditFlusher& edits, const QString& key, OpenEditDraft draft,
                       const QString& startingText);

// What a refused editor needs of the program. The services outlive every
// editor (the composition root owns them); the clipboard and the announcer
// may be absent, and so may the toast.
struct RefusedSaveServices {
    DialogService& dialogs;
    Pasteboard* pasteboard = nullptr;
    Announcer* announcer = nullptr;
    std::function<void(const QString& text, double seconds)> showToast;
};

// Returns at once; the warning alert is shown on a later turn of the GUI
// thread, so the commit that refused the save has returned by then. With a
// copy text the alert has Copy beside OK: Copy puts exactly that text on
// the clipboard and announces "Copied"; OK only closes the alert.
void presentRefusedSaveAlert(const RefusedSaveServices& services, std::optional<QString> copyText);

// The protocol both editors follow when their save is refused: decides the
// outcome, logs it, shows the alert or puts the draft on the clipboard (with
// a toast and an announcement when the user left the page), and answers
// whether the editor must close now. Closing (clearing the editing state and
// its flush entry) is the caller's.
bool endRefusedEdit(const RefusedSaveServices& services, const QString& draft, const QString& startingText,
                    EditCommitOccasion occasion);
// The acting half of it, for an editor that decided (and logged) the
// outcome itself: true when the editor must close now.
bool actOnRefusedSave(const RefusedSaveServices& services, const QString& draft, const RefusedSave& outcome);

} // namespace ReplacedTextDraft
