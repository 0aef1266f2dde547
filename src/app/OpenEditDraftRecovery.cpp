/*
 * Sorts the outcome of one read first: a missing file ends the step, and a damaged or empty one is
 * removed without touching the clipboard or showing an alert. Otherwise one pass over the drafts
 * gathers their texts, note names and edit kinds, which feed the clipboard, the alert and the log
 * line in turn. The file is removed last, once the text has been handed over.
 */
#include "app/OpenEditDraftRecovery.h"

#include "app/OpenEditDraftTexts.h"
#include "core/Log.h"
#include "core/OpenEditDraftFile.h"
#include "library/record/Message.h"
#include "platform/clipboard/Pasteboard.h"
#include "platform/dialogs/DialogService.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kOpenEditDraftsTag = u"OpenEditDrafts";

// As the note's card heads it: its title, or its time stamp without one.
QString draftNoteName(const Message& note) {
    // A missing title and an empty one are treated alike: both give the time stamp.
    const QString title = note.title().value_or(QString());
    return OpenEditDraftTexts::kNoteName.text().arg(title.isEmpty() ? note.timestamp() : title);
}

void removeDraftFile(const OpenEditDraftFile& file) {
    // A failed removal is only logged, so the file stays and the next run reads it again.
    if (const int error = file.remove(); error != 0)
        logLine(kOpenEditDraftsTag, u"could not remove the drafts file errno=%1"_s.arg(error));
}

} // namespace

void OpenEditDraftRecovery::run() const {
    const OpenEditDraftFile::Read read = file.read();
    switch (read.outcome) {
    case OpenEditDraftFile::Read::Outcome::missing: return;
    case OpenEditDraftFile::Read::Outcome::damaged:
        logLine(kOpenEditDraftsTag, u"dropped a drafts file that is not one: %1"_s.arg(read.problem));
        removeDraftFile(file);
        return;
    case OpenEditDraftFile::Read::Outcome::drafts: break;
    }
    if (read.drafts.isEmpty()) {
        removeDraftFile(file);
        return;
    }

    QStringList texts;
    QStringList names;
    QStringList kinds;
    for (const OpenEditDraft& draft : read.drafts) {
        texts.append(draft.text);
        kinds.append(rawText(draft.edit).toString());
        const std::shared_ptr<const Message> note = findNote ? findNote(draft.noteID) : nullptr;
        const QString name = note ? draftNoteName(*note) : OpenEditDraftTexts::kDeletedNote.text();
        // Names are listed once, but texts are all kept. Two drafts of note A and one of a deleted
        // note give three texts, a count of 3 and two names; several deleted notes also share one
        // name.
        if (!names.contains(name))
            names.append(name);
    }
    // This replaces whatever the user had on the clipboard, so it must stay behind the check for
    // an empty list.
    pasteboard.clearContents();
    pasteboard.setString(texts.join(u"\n\n"_s));
    logLine(kOpenEditDraftsTag, u"gave back drafts count=%1 edits=%2 on the clipboard"_s.arg(read.drafts.size())
                      .arg(kinds.join(u',')));

    AlertSpec alert;
    alert.title = OpenEditDraftTexts::kTitle.text();
    alert.message = OpenEditDraftTexts::kMessage.text(read.drafts.size())
                        .arg(names.join(OpenEditDraftTexts::kNameSeparator.text()));
    alert.buttons = {OpenEditDraftTexts::kOK.text()};
    alert.style = AlertSpec::Style::warning;
    alert.activateApplication = true;
    dialogs.showAlert(alert, [](int) {});
    // The words are on the clipboard now; a file left behind would give
    // them back at every start.
    removeDraftFile(file);
}
