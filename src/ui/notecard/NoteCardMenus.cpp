/*
 * Builds the card's more-actions and context menus as lists of plain entries, converts such lists
 * into variants for the view, and runs an entry found by its id. Each entry holds its own
 * callback, so what a click does is fixed when the menu is built, while names and enabled states
 * are a snapshot of the note and app state at that time. The context menu is either the recovery
 * choices of a broken import or Copy followed by the whole more-actions menu. An id therefore has
 * to be unique among the enabled entries of one menu, submenus included.
 */
#include "ui/notecard/NoteCardMenus.h"

#include "state/VirevidState.h"
#include "export/TranscriptExportFormat.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/status/MessageTranscriptionStatus.h"
#include "library/record/MessageVideo.h"
#include "library/record/MessageStatus.h"
#include "ui/notecard/NoteCardActionTexts.h"
#include "ui/notecard/NoteCardCommand.h"
#include "ui/notecard/NoteCardMenuTexts.h"
#include "ui/notecard/NoteCardNotices.h"
#include "ui/notecard/NoteCardStatusTexts.h"
#include "ui/notecard/NoteCardTranslationTargets.h"
#include "ui/notecard/NoteCardViewModel.h"
#include "state/meeting/MeetingState.h"
#include "state/textservices/TextServicesState.h"
#include "translation/TranslationLanguages.h"

#include <QPointer>
#include <QVariantMap>

#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace NoteCardMenuTexts;

namespace {

using Entry = NoteCardMenuEntry;

// Lets the lambdas below take the card as an argument and not capture it, leaving the question of
// the card's lifetime to whileCardLives.
template <typename Action>
std::function<void()> onCard(NoteCardViewModel& card, Action action) {
    return whileCardLives(card, action);
}

// Sets only name, symbol, id and callback. Kind and the flags keep the defaults of
// NoteCardMenuEntry, so callers change `enabled` or `destructive` afterwards.
Entry action(QString id, const LocalizedText& name, QString symbol, std::function<void()> perform) {
    Entry entry;
    entry.id = std::move(id);
    entry.name = name.text();
    entry.symbol = std::move(symbol);
    entry.perform = std::move(perform);
    return entry;
}

// Where the part behind an entry does not exist here the entry still shows,
// disabled, and says so.
void markUnavailable(Entry& entry, bool available, const LocalizedText& why) {
    // Only ever disables. Callers set `enabled` from their own conditions first and call this
    // last: an entry already disabled because a transcription runs stays disabled when `available`
    // is true, and assigning `enabled` later would undo the result.
    if (available)
        return;
    entry.enabled = false;
    entry.help = why.text();
}

// These ids are what runMenuEntry matches, so each format needs its own. A format that reached the
// fallback at the end would share "export" with any other such format, and only the first enabled
// one could run.
QString exportEntryId(TranscriptExportFormat format) {
    switch (format) {
    case TranscriptExportFormat::text:
        return u"export-text"_s;
    case TranscriptExportFormat::markdown:
        return u"export-markdown"_s;
    case TranscriptExportFormat::word:
        return u"export-word"_s;
    case TranscriptExportFormat::srt:
        return u"export-srt"_s;
    case TranscriptExportFormat::vtt:
        return u"export-vtt"_s;
    }
    return u"export"_s;
}

Entry exportAsMenu(NoteCardViewModel& card, const VirevidState& state, bool hasAudio) {
    const Message& note = *card.message();
    Entry menu;
    menu.kind = Entry::Kind::submenu;
    menu.id = u"export-as"_s;
    menu.name = kExportAs.text();
    menu.symbol = u"square.and.arrow.up.on.square"_s;
    // Disabling the submenu is enough to block its formats, because runMenuEntry does not look
    // inside a disabled entry. The formats keep their own enabled state.
    menu.enabled = resolvedTranscriptionStatus(note) == MessageTranscriptionStatus::normal &&
                   !lacksFinalTranscript(note) && !note.text().trimmed().isEmpty();
    for (const TranscriptExportFormat format : allTranscriptExportFormats()) {
        Entry entry;
        entry.id = exportEntryId(format);
        entry.name = transcriptExportFormatDisplayName(format);
        // Subtitle formats need the note's audio; the others do not. Without audio SRT and VTT are
        // disabled while text, Markdown and Word stay available.
        entry.enabled = hasAudio || !transcriptExportFormatIsSubtitle(format);
        entry.perform = onCard(card, [format](NoteCardViewModel& c) { c.exportAs(format); });
        markUnavailable(entry, static_cast<bool>(state.exportMessage), kExportUnavailable);
        menu.children.append(std::move(entry));
    }
    return menu;
}

// Turns a button of the recovery row into a menu entry with the same id and callback, so both
// places do the same thing. `disabled` is inverted into `enabled`.
Entry recoveryEntry(const NoteCardButton& button) {
    Entry entry;
    entry.id = button.id;
    entry.name = button.label;
    entry.symbol = button.symbol;
    entry.enabled = !button.disabled;
    entry.destructive = button.destructive;
    entry.help = button.help;
    entry.perform = button.perform;
    return entry;
}

std::optional<Entry> translateMenuItem(NoteCardViewModel& card, const VirevidState& state) {
    const MessageTranscriptionStatus status = resolvedTranscriptionStatus(*card.message());
    // Any status other than no speech and failed passes here; the finer decision is left to
    // translateMenuState.
    const bool transcriptUsable =
        status != MessageTranscriptionStatus::noSpeech && status != MessageTranscriptionStatus::failed;
    return translateMenuEntry(state, *card.message(), transcriptUsable,
                              onCard(card, [](NoteCardViewModel& c) { c.translateNote(); }),
                              [card = QPointer<NoteCardViewModel>(&card)](const QString& code) {
                                  // The callback takes a language code, which does not fit the
                                  // argument-free functions onCard makes, so the card is guarded
                                  // here by a QPointer that turns null when the card is destroyed.
                                  if (card)
                                      card->translateNoteTo(code);
                              });
}

bool isTranscribingOrRecording(const VirevidState& state) {
    return state.isTranscribing() || state.isRecording();
}

} // namespace

// Has three outcomes: no entry, a single disabled Translate entry, or a submenu with a plain
// Translate command, a divider and one checkable entry per target language. The callbacks come
// from the caller, so nothing here depends on a card.
std::optional<NoteCardMenuEntry> translateMenuEntry(const VirevidState& state, const Message& note,
                                                   bool transcriptUsable, std::function<void()> translate,
                                                   std::function<void(const QString&)> translateTo) {
    const TranslateMenuState item = state.textServices().translateMenuState(note, transcriptUsable);
    if (!item.showsTranslate)
        return std::nullopt;
    if (!item.isEnabled) {
        // Needs no callback, because runMenuEntry passes over disabled entries.
        Entry entry = action(u"translate"_s, NoteCardActionTexts::kTranslate, u"translate"_s, {});
        entry.enabled = false;
        return entry;
    }
    Entry menu;
    menu.kind = Entry::Kind::submenu;
    menu.id = u"translate-menu"_s;
    menu.name = NoteCardActionTexts::kTranslate.text();
    menu.symbol = u"translate"_s;
    // Has the id the disabled form uses. The two never occur together, and the submenu has an id
    // of its own.
    menu.children.append(action(u"translate"_s, NoteCardActionTexts::kTranslate, QString(), std::move(translate)));
    menu.children.append(Entry::divider(u"divider-translate"_s));
    for (const OfferedTranslationTarget& target : noteTranslationTargets(state, note)) {
        Entry entry;
        // The prefix keeps language entries apart from other ids: a target with the code "de"
        // becomes "translate-to-de".
        entry.id = u"translate-to-"_s + target.code;
        entry.name = offeredTranslationTargetLabel(target);
        entry.checkable = true;
        entry.checked = target.code == item.checkedCode;
        entry.enabled = offeredTranslationTargetUsable(target);
        // Captures copies of the function and the code, since the entry outlives both the loop
        // variable and this call.
        entry.perform = [translateTo, code = target.code] { translateTo(code); };
        menu.children.append(std::move(entry));
    }
    return menu;
}

// Any recording blocks editing, whichever note it belongs to, but streaming blocks only the note
// being streamed into. A transcription of another note therefore leaves this one editable.
bool canEditTranscript(NoteCardViewModel& card, const VirevidState& state) {
    const Message& note = *card.message();
    return !note.text().isEmpty() && !lacksFinalTranscript(note) && !state.isRecording() &&
           state.streamingMessageId() != note.id();
}

// Entries are added in display order, and most are left out, not disabled, when they make no sense
// for the note. Export As and Delete are present for every note.
QList<NoteCardMenuEntry> moreActionsMenu(NoteCardViewModel& card, const VirevidState& state) {
    const Message& note = *card.message();
    const bool hasAudio = card.audioFileExists();
    // App-wide, so work on one note disables re-transcription and speaker entries in the menus of
    // all the others.
    const bool busy = isTranscribingOrRecording(state);
    QList<Entry> entries;

    if (hasAudio) {
        if (!lacksFinalTranscript(note))
            entries.append(action(u"copy-timestamps"_s, NoteCardActionTexts::kCopyWithTimestamps, u"clock"_s,
                                  onCard(card, [](NoteCardViewModel& c) { c.copyWithTimestamps(); })));
        // A meeting goes through its own confirmation and gets no entry at all where meetings are
        // not available. Other notes get the same id with the ordinary confirmation, so a menu
        // holds one "retranscribe" at most.
        if (note.sourceType() == MessageSourceType::meeting) {
            if (state.meetings().meetingsAvailable()) {
                Entry entry = action(u"retranscribe"_s, NoteCardStatusTexts::kReTranscribeButton,
                                     u"arrow.clockwise"_s,
                                     onCard(card, [](NoteCardViewModel& c) { c.confirmMeetingReTranscription(); }));
                entry.enabled = !busy && !card.observed().meetingBlocksModelSwitching;
                markUnavailable(entry, static_cast<bool>(state.meetings().meetingReTranscription),
                                NoteCardStatusTexts::kMeetingReTranscribeUnavailable);
                entries.append(std::move(entry));
            }
        } else {
            Entry entry = action(u"retranscribe"_s, NoteCardStatusTexts::kReTranscribeButton, u"arrow.clockwise"_s,
                                 onCard(card, [](NoteCardViewModel& c) { c.confirmReTranscription(); }));
            entry.enabled = !busy;
            entries.append(std::move(entry));
        }
        if (!note.text().isEmpty() && !lacksFinalTranscript(note)) {
            // One id for both wordings, and the same call on the card: attribution changes only
            // the name.
            Entry entry = action(u"speakers"_s, note.hasSpeakerAttribution() ? kShowSpeakers : kIdentifySpeakers,
                                 u"person.2"_s, onCard(card, [](NoteCardViewModel& c) { c.identifySpeakers(); }));
            entry.enabled = !busy;
            markUnavailable(entry, card.canActOnSpeakers(), kIdentifySpeakersUnavailable);
            entries.append(std::move(entry));
        }
        // Not tied to `busy`: the audio can be exported while something is being transcribed.
        entries.append(action(u"export-audio"_s, NoteCardActionTexts::kExportAudio, u"square.and.arrow.up"_s,
                              onCard(card, [](NoteCardViewModel& c) { c.exportNoteAudio(); })));
    }

    // Computed once for both the Edit entry and the clean-up entries, so a note that cannot be
    // edited offers neither. While a note is being cleaned up, Edit stays and only the clean-up
    // entries go.
    const bool editable = canEditTranscript(card, state);
    if (editable)
        entries.append(action(u"edit"_s, NoteCardActionTexts::kEditTranscription, u"pencil"_s,
                              onCard(card, [](NoteCardViewModel& c) { c.beginInlineEdit(); })));
    if (editable && !note.isPolishing()) {
        // A cleaned version turns the command into a switch between the two texts, so clean-up is
        // not offered again from here.
        if (card.hasCleanedVersion()) {
            entries.append(action(u"toggle-cleaned"_s, card.showRawText() ? kShowCleaned : kShowOriginal,
                                  u"wand.and.stars"_s,
                                  onCard(card, [](NoteCardViewModel& c) { c.toggleCleanedOriginal(); })));
        } else if (state.textServices().hasSelectedLanguageModel && state.textServices().hasSelectedLanguageModel()) {
            Entry entry = action(u"clean-up"_s, kCleanUp, u"wand.and.stars"_s,
                                 onCard(card, [](NoteCardViewModel& c) { c.startPolish(); }));
            markUnavailable(entry, static_cast<bool>(state.textServices().polishMessage), kCleanUpUnavailable);
            entries.append(std::move(entry));
        }
    }

    if (note.translatedText())
        entries.append(action(u"copy-translation"_s, kCopyTranslation, u"clipboard.fill"_s,
                              onCard(card, [](NoteCardViewModel& c) { c.copyTranslation(); })));
    if (std::optional<Entry> translate = translateMenuItem(card, state))
        entries.append(std::move(*translate));

    entries.append(exportAsMenu(card, state, hasAudio));
    // Sets the destructive entry apart, at the very end of the menu.
    entries.append(Entry::divider(u"divider-delete"_s));
    Entry remove = action(u"delete"_s, NoteCardActionTexts::kDelete, u"trash"_s,
                          onCard(card, [](NoteCardViewModel& c) { c.confirmDelete(); }));
    remove.destructive = true;
    entries.append(std::move(remove));
    return entries;
}

QList<NoteCardMenuEntry> cardContextMenu(NoteCardViewModel& card, const VirevidState& state) {
    const Message& note = *card.message();
    QList<Entry> entries;
    // For a broken import the recovery choices are the whole menu; copying, editing and exporting
    // are not offered.
    if (isAudioImportInterruptedOrFailed(note) || hasVideoImportProblem(note)) {
        const QList<NoteCardButton> buttons = importRecoveryButtons(card, state);
        for (const NoteCardButton& button : buttons) {
            // The divider goes in just before Delete, wherever the button list puts it, and is
            // absent if the list has no Delete.
            if (button.id == u"delete"_s)
                entries.append(Entry::divider(u"divider-recovery"_s));
            entries.append(recoveryEntry(button));
        }
        return entries;
    }
    Entry copy = action(u"copy"_s, NoteCardActionTexts::kCopyText, u"clipboard"_s,
                        onCard(card, [](NoteCardViewModel& c) { c.copyDisplayedText(); }));
    copy.enabled = !note.text().isEmpty() && !lacksFinalTranscript(note);
    entries.append(std::move(copy));
    entries.append(Entry::divider(u"divider-copy"_s));
    // Appends the entries one by one to this list, not as a submenu, so their ids share one level
    // with "copy".
    entries.append(moreActionsMenu(card, state));
    return entries;
}

// Callbacks are left out because a variant map carries only data for the view; the id in each map
// is what leads back to the entry through runMenuEntry. Submenus are converted by recursion, which
// ends at entries whose child list is empty.
QVariantList menuEntriesToVariantList(const QList<NoteCardMenuEntry>& entries) {
    QVariantList list;
    for (const Entry& entry : entries) {
        QString kind;
        switch (entry.kind) {
        case Entry::Kind::action:
            kind = u"action"_s;
            break;
        case Entry::Kind::divider:
            kind = u"divider"_s;
            break;
        case Entry::Kind::submenu:
            kind = u"submenu"_s;
            break;
        }
        list.append(QVariantMap{{u"kind"_s, kind},
                                {u"id"_s, entry.id},
                                {u"name"_s, entry.name},
                                {u"symbol"_s, entry.symbol},
                                {u"enabled"_s, entry.enabled},
                                {u"destructive"_s, entry.destructive},
                                {u"checkable"_s, entry.checkable},
                                {u"checked"_s, entry.checked},
                                {u"help"_s, entry.help},
                                {u"children"_s, menuEntriesToVariantList(entry.children)}});
    }
    return list;
}

// Searches depth first and runs the first match, returning whether something ran. For "export-srt"
// on a note without audio it enters Export As, if that is enabled, skips the disabled format and
// returns false.
bool runMenuEntry(const QList<NoteCardMenuEntry>& entries, const QString& id) {
    for (const Entry& entry : entries) {
        if (!entry.enabled)
            continue;
        if (entry.kind == Entry::Kind::submenu) {
            if (runMenuEntry(entry.children, id))
                return true;
            continue;
        }
        // A divider's id never matches, and an entry without a callback is passed over, so the
        // search goes on after it.
        if (entry.kind == Entry::Kind::action && entry.id == id && entry.perform) {
            // Runs before this function returns, and the function being run is stored in the
            // entry, so the caller has to keep the list alive and unchanged until then.
            entry.perform();
            return true;
        }
    }
    return false;
}
