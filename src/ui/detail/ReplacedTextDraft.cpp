/*
 * Settles what becomes of an editor's draft once its save has been refused. endRefusedEdit runs
 * the whole path: refusedSaveOutcome picks one of three endings from the draft, the starting text
 * and the occasion, the ending is logged, and actOnRefusedSave carries it out and answers whether
 * to close. Nothing is held between calls; the clipboard, the toast and the announcer come in
 * through the services. keepForForcedExit stands apart: it runs while the draft is still being
 * edited and shares only the test for unsaved text.
 */
#include "ui/detail/ReplacedTextDraft.h"

#include "core/InFlightEditFlusher.h"
#include "core/Log.h"
#include "platform/clipboard/Pasteboard.h"
#include "platform/dialogs/DialogService.h"
#include "text/TextCharacters.h"
#include "ui/design/VoiceOverAnnouncements.h"
#include "ui/detail/DetailPageTexts.h"

#include <QCoreApplication>
#include <QMetaObject>

using namespace Qt::Literals::StringLiterals;

namespace {

// How long the toast that says the draft went to the clipboard stays.
constexpr double kCopiedDraftToastSeconds = 4.0;

void showRefusedSaveAlertNow(const ReplacedTextDraft::RefusedSaveServices& services,
                             const std::optional<QString>& copyText) {
    AlertSpec alert;
    alert.title = DetailPageTexts::kEditNotSavedTitle.text();
    alert.message = DetailPageTexts::kEditNotSavedDetail.text();
    alert.style = AlertSpec::Style::warning;
    alert.buttons = {DetailPageTexts::kOK.text()};
    if (copyText)
        alert.buttons.append(DetailPageTexts::kCopy.text());
    // The button handler captures these pointers and the text, not `services`, because that
    // reference may no longer be valid when a button is pressed.
    Pasteboard* pasteboard = services.pasteboard;
    Announcer* announcer = services.announcer;
    services.dialogs.showAlert(alert, [copyText, pasteboard, announcer](int button) {
        // Copy is appended second, so its index is 1; any other answer leaves the clipboard as it
        // was.
        if (!copyText || button != 1)
            return;
        if (pasteboard) {
            pasteboard->clearContents();
            pasteboard->setString(*copyText);
        }
        if (announcer)
            announceForVoiceOver(*announcer, DetailPageTexts::kCopied.text(), AnnouncementPriority::high);
    });
}

} // namespace

namespace ReplacedTextDraft {

QString RefusedSave::logForm() const {
    switch (kind) {
    case Kind::keepDraftAndExplain: return u"keepDraftAndExplain(offersCopy: %1)"_s.arg(boolText(flag));
    case Kind::copyToClipboardAndClose: return u"copyToClipboardAndClose(tellsUser: %1)"_s.arg(boolText(flag));
    case Kind::closeEditor: return u"closeEditor"_s;
    }
    return u"closeEditor"_s;
}

bool hasUnsavedText(const QString& draft, const QString& startingText) {
    const QStringView trimmedDraft = trimmedWhitespace(draft);
    // "Hello " over "Hello" is nothing new, and neither is an emptied draft.
    return !trimmedDraft.isEmpty() && trimmedDraft != trimmedWhitespace(startingText);
}

RefusedSave refusedSaveOutcome(const QString& draft, const QString& startingText, EditCommitOccasion occasion) {
    if (occasion == EditCommitOccasion::save) {
        const QStringView trimmedDraft = trimmedWhitespace(draft);
        // An explicit save tests for equality alone. Emptying "Hello" and saving therefore keeps
        // the editor open with the alert, without Copy, whereas leaving with the same empty draft
        // just closes it.
        if (trimmedDraft == trimmedWhitespace(startingText))
            return {RefusedSave::Kind::closeEditor, false};
        return {RefusedSave::Kind::keepDraftAndExplain, !trimmedDraft.isEmpty()};
    }
    if (hasUnsavedText(draft, startingText))
        return {RefusedSave::Kind::copyToClipboardAndClose, occasion == EditCommitOccasion::leave};
    return {RefusedSave::Kind::closeEditor, false};
}

void keepForForcedExit(InFlightEditFlusher& edits, const QString& key, OpenEditDraft draft,
                       const QString& startingText) {
    // The text is tested before the draft is moved from; a draft typed back to its starting text
    // also removes the entry kept earlier.
    if (hasUnsavedText(draft.text, startingText))
        edits.keepDraft(key, std::move(draft));
    else
        edits.dropDraft(key);
}

// Copying the services copies a reference and pointers, so what they point to must still exist
// when the queued call runs. Without an application object there is nothing to queue on, and the
// alert is shown within this call.
void presentRefusedSaveAlert(const RefusedSaveServices& services, std::optional<QString> copyText) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        showRefusedSaveAlertNow(services, copyText);
        return;
    }
    // A copy of the services: the caller's struct is often a temporary.
    QMetaObject::invokeMethod(
        app, [services, copyText = std::move(copyText)] { showRefusedSaveAlertNow(services, copyText); },
        Qt::QueuedConnection);
}

bool endRefusedEdit(const RefusedSaveServices& services, const QString& draft, const QString& startingText,
                    EditCommitOccasion occasion) {
    const RefusedSave outcome = refusedSaveOutcome(draft, startingText, occasion);
    logLine(u"EditDraft"_s, u"note text replaced while the editor was open; save refused → "_s + outcome.logForm());
    return actOnRefusedSave(services, draft, outcome);
}

bool actOnRefusedSave(const RefusedSaveServices& services, const QString& draft, const RefusedSave& outcome) {
    switch (outcome.kind) {
    case RefusedSave::Kind::keepDraftAndExplain:
        // Copy gets the draft as typed, not the trimmed form the decision was made on.
        presentRefusedSaveAlert(services, outcome.flag ? std::optional<QString>(draft) : std::nullopt);
        return false;
    case RefusedSave::Kind::copyToClipboardAndClose:
        if (services.pasteboard) {
            services.pasteboard->clearContents();
            services.pasteboard->setString(draft);
        }
        if (outcome.flag) {
            const QString told = DetailPageTexts::kEditUnsavedCopiedToClipboard.text();
            if (services.showToast)
                services.showToast(told, kCopiedDraftToastSeconds);
            if (services.announcer)
                announceForVoiceOver(*services.announcer, told, AnnouncementPriority::high);
        }
        return true;
    case RefusedSave::Kind::closeEditor: return true;
    }
    return true;
}

} // namespace ReplacedTextDraft
