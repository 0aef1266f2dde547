// The card's rules in the plain values its views take: maps and lists of
// maps for the header, the title line, the notices and the menus, and the
// card as the screen reader sees it. Each view reads only what it shows, so
// a card on screen computes the rules of its own state alone.
#include "ui/notecard/NoteCardViewModel.h"

#include "state/VirevidState.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "platform/accessibility/Announcer.h"
#include "ui/notecard/NoteCardAccessibilityActions.h"
#include "ui/notecard/NoteCardHeader.h"
#include "ui/notecard/NoteCardMenuTexts.h"
#include "ui/notecard/NoteCardMenus.h"
#include "ui/notecard/NoteCardNotices.h"

#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kEditTitlePlaceholder{"NoteCard", "edit_title_placeholder",
                                              "Title field placeholder in edit mode", "Title"};

// The action is left out, as a view cannot hold it: the view hands the id back through runButton.
// `disabled` turns into its opposite, `enabled`.
QVariantMap buttonForView(const NoteCardButton& button) {
    return {{u"id"_s, button.id},
            {u"symbol"_s, button.symbol},
            {u"name"_s, button.label},
            {u"help"_s, button.help},
            {u"enabled"_s, !button.disabled},
            {u"destructive"_s, button.destructive}};
}

QVariantList buttonsForView(const QList<NoteCardButton>& buttons) {
    QVariantList list;
    list.reserve(buttons.size());
    for (const NoteCardButton& button : buttons)
        list.append(buttonForView(button));
    return list;
}

// Runs the enabled button of that id; a disabled one, or none, does nothing.
void runEnabled(const QList<NoteCardButton>& buttons, const QString& id) {
    // The first button with the id ends the search even when it is disabled, so a later one with
    // the same id is never run in its place.
    for (const NoteCardButton& button : buttons) {
        if (button.id == id) {
            if (!button.disabled && button.perform)
                button.perform();
            return;
        }
    }
}

// Lets a single optional button go through runEnabled like a list; no offer becomes an empty list,
// which runs nothing.
QList<NoteCardButton> listOf(const std::optional<NoteCardButton>& button) {
    return button ? QList<NoteCardButton>{*button} : QList<NoteCardButton>{};
}

} // namespace

bool NoteCardViewModel::showsWorkingHeader() {
    return cardHeaderForm(*this) == CardHeaderForm::working;
}

// The button row is considered only for the plain card form, so a working header never shows it.
bool NoteCardViewModel::showsButtonRowForView() {
    return cardHeaderForm(*this) == CardHeaderForm::card && showsHeaderButtonRow(*this);
}

// `layout` and `copySlot` cross over as integers, so reordering their enumerators changes the
// values the view receives.
QVariantMap NoteCardViewModel::toolbarForView() {
    const CardToolbar toolbar = inlineEditControls(*this, m_services.state);
    return {{u"layout"_s, static_cast<int>(toolbar.layout)},
            {u"buttons"_s, buttonsForView(toolbar.buttons)},
            {u"copySlot"_s, static_cast<int>(toolbar.copySlot)},
            {u"badgeHelp"_s, toolbar.badgeHelp},
            {u"showsMoreActions"_s, toolbar.showsMoreActionsMenu},
            {u"moreActionsHelp"_s, toolbar.moreActionsHelp}};
}

QVariantMap NoteCardViewModel::titleLineForView() {
    const TitleHeader header = titleHeader(*this);
    return {{u"kind"_s, static_cast<int>(header.kind)}, {u"text"_s, header.text}, {u"symbol"_s, header.symbol}};
}

// Asking for audio first matches the rule that a video notice gives way to an audio problem. An
// empty map means there is no notice to show.
QVariantMap NoteCardViewModel::importNoticeForView() {
    std::optional<ImportRecoveryNotice> notice = audioImportRecoveryNotice(*this, m_services.state);
    if (!notice)
        notice = videoImportRecoveryNotice(*this, m_services.state);
    if (!notice)
        return {};
    return {{u"icon"_s, notice->icon},
            {u"title"_s, notice->title},
            {u"detail"_s, notice->detail},
            {u"buttons"_s, buttonsForView(notice->buttons)}};
}

// Built without checking that the card is interrupted, so the caller decides when to show it. A
// missing retry notice becomes an empty text, keeping both keys present.
QVariantMap NoteCardViewModel::errorNoticeForView() {
    const TranscriptionErrorNotice notice = transcriptionErrorNotice(*m_note);
    return {{u"title"_s, notice.text}, {u"notice"_s, notice.retryNotice.value_or(QString())}};
}

// Like the error notice, this does not test whether polishing is under way; it only gives the
// texts.
QVariantMap NoteCardViewModel::polishingNoticeForView() {
    const PolishingNotice notice = polishingNotice(*m_note);
    return {{u"symbol"_s, notice.symbol}, {u"title"_s, notice.title}, {u"text"_s, notice.text}};
}

// The restart offer's own rule already leaves it out while editing.
QVariantMap NoteCardViewModel::restartOfferForView() {
    const std::optional<NoteCardButton> offer = appleSpeechRestartButton(*this, m_services.state);
    return offer ? buttonForView(*offer) : QVariantMap{};
}

bool NoteCardViewModel::showsRestartOfferForView() {
    return showsAppleSpeechRestartButton(*this);
}

// Beside the note's audio: a video note without audio of its own shows its
// text without a thumbnail.
QString NoteCardViewModel::videoThumbnailForView() const {
    const std::optional<QUrl> url =
        videoThumbnailURL(m_note->videoThumbnailFilename(), audioFileURL(*m_note), std::nullopt);
    return url ? url->toString() : QString();
}

// Offers Pause only while sound is running; a paused card and a stopped one both read Play.
QString NoteCardViewModel::playbackHelpText() const {
    return (m_isPlaying && !m_isAudioPaused ? NoteCardMenuTexts::kPausePlayback : NoteCardMenuTexts::kPlayPlayback)
        .text();
}

QString NoteCardViewModel::editTitlePlaceholder() {
    return kEditTitlePlaceholder.text();
}

// The flag picks the context menu or the ellipsis menu, and the list is built anew for each call,
// so entries reflect the card at that moment.
QVariantList NoteCardViewModel::menuEntries(bool contextMenu) {
    return menuEntriesToVariantList(contextMenu ? cardContextMenu(*this, m_services.state)
                                                : moreActionsMenu(*this, m_services.state));
}

// Rebuilds the menu instead of using the one on screen, so an entry that has become disabled since
// it was drawn does not run. The flag must be the one the menu was opened with, as the two menus
// differ in their entries. The leading `::` reaches the free function, which this member's name
// would otherwise hide.
void NoteCardViewModel::runMenuEntry(bool contextMenu, const QString& id) {
    ::runMenuEntry(contextMenu ? cardContextMenu(*this, m_services.state) : moreActionsMenu(*this, m_services.state),
                   id);
}

// `group` names the list the button came from, since ids are looked up within one list only:
// "retry" under "notice" is the import's Retry. The list is recomputed first, so a button that has
// gone or become disabled in the meantime does nothing, and neither does an unknown group.
void NoteCardViewModel::runButton(const QString& group, const QString& id) {
    if (group == u"toolbar")
        runEnabled(inlineEditControls(*this, m_services.state).buttons, id);
    else if (group == u"notice")
        runEnabled(importRecoveryButtons(*this, m_services.state), id);
    else if (group == u"restart")
        runEnabled(listOf(appleSpeechRestartButton(*this, m_services.state)), id);
}

QString NoteCardViewModel::accessibleLabel() {
    return cardAccessibilityLabel(*this);
}

// Empty while the user edits, so the card does not speak the stored text over the field being
// changed.
QString NoteCardViewModel::accessibleValue() {
    return m_isEditing ? QString() : cardAccessibilityValue(*this, m_services.state);
}

namespace {

// Announcements of a card made without an announcer go nowhere.
class SilentAnnouncer final : public Announcer {
public:
    bool isScreenReaderRunning() const override { return false; }
    void post(const QString&, AnnouncementPriority) override {}
};

Announcer& announcerOr(Announcer* announcer) {
    static SilentAnnouncer silent;
    return announcer ? *announcer : silent;
}

} // namespace

// Only ids and names leave the card; the functions behind them are found again by id in
// performAccessibleAction.
QList<CardAccessibilitySource::Action> NoteCardViewModel::accessibleActions() {
    QList<CardAccessibilitySource::Action> actions;
    for (const CardAccessibilityAction& action :
         cardAccessibilityActions(*this, m_services.state, announcerOr(m_services.announcer)))
        actions.append({action.id, action.name});
    return actions;
}

// Rebuilds the list, so an action no longer offered is silently ignored. The local list keeps the
// chosen function alive while it runs, even if it changes the card.
void NoteCardViewModel::performAccessibleAction(const QString& id) {
    const QList<CardAccessibilityAction> actions =
        cardAccessibilityActions(*this, m_services.state, announcerOr(m_services.announcer));
    for (const CardAccessibilityAction& action : actions) {
        if (action.id == id) {
            if (action.perform)
                action.perform();
            return;
        }
    }
}
