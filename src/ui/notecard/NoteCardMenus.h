#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

class Message;
class NoteCardViewModel;
class VirevidState;

// One entry of a card's menus. A disabled entry shows but cannot be chosen;
// `help` says why where the part behind it does not exist here. `perform`
// holds the card weakly and does nothing once the card is gone.
struct NoteCardMenuEntry {
    enum class Kind { action, divider, submenu };
    Kind kind = Kind::action;
    // Unique within one menu, children included.
    QString id;
    QString name;
    QString symbol;
    bool enabled = true;
    bool destructive = false;
    // A choice among several (a target language): `checked` draws its check
    // mark. Choosing it runs `perform` whatever its mark says.
    bool checkable = false;
    bool checked = false;
    QString help;
    QList<NoteCardMenuEntry> children;
    std::function<void()> perform;

    static NoteCardMenuEntry divider(QString id) {
        NoteCardMenuEntry entry;
        entry.kind = Kind::divider;
        entry.id = std::move(id);
        return entry;
    }
};

// The entries of the card's ellipsis menu, rebuilt on every call from the
// note, the state the card was made with and the card's view state. GUI thread.
QList<NoteCardMenuEntry> moreActionsMenu(NoteCardViewModel& card, const VirevidState& state);
// The card's context menu: only recovery and Delete while an import needs
// the user, else "Copy Text", a divider and the ellipsis menu's entries.
QList<NoteCardMenuEntry> cardContextMenu(NoteCardViewModel& card, const VirevidState& state);
// The note has a final text that no recording or live stream is writing.
bool canEditTranscript(NoteCardViewModel& card, const VirevidState& state);

// The Translate item of a note's menus: a menu whose first entry translates
// to the saved target and whose languages translate to themselves (and
// remember the choice), the saved one checked; a disabled plain entry while a
// translation runs; nothing where the note or this system offers no
// translation. The languages whose translator is installed for the note
// come first; the others say what brings them, and those nothing brings are
// disabled.
std::optional<NoteCardMenuEntry> translateMenuEntry(const VirevidState& state, const Message& note,
                                                   bool transcriptUsable, std::function<void()> translate,
                                                   std::function<void(const QString&)> translateTo);
// For the view: a list of maps {kind: "action"|"divider"|"submenu", id,
// name, symbol, enabled, destructive, checkable, checked, help, children}.
QVariantList menuEntriesToVariantList(const QList<NoteCardMenuEntry>& entries);
// Runs the enabled action with the id, looking into enabled submenus too;
// false when there is none.
bool runMenuEntry(const QList<NoteCardMenuEntry>& entries, const QString& id);
