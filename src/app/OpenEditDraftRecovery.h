#pragma once

#include <QUuid>

#include <functional>
#include <memory>

class DialogService;
class Message;
class OpenEditDraftFile;
class Pasteboard;

// The start-up step over the file a forced exit leaves with the drafts of
// the edits that were open: it reads the file once, puts the drafts' text on
// the clipboard (several one after another, a blank line between), tells the
// user in an alert that names their notes, and removes the file. Nothing is
// written into a note. A damaged or foreign file is dropped with a log line,
// never read as drafts. GUI thread.
struct OpenEditDraftRecovery {
    const OpenEditDraftFile& file;
    Pasteboard& pasteboard;
    DialogService& dialogs;
    // The library's note with the id; null when it no longer has it.
    std::function<std::shared_ptr<const Message>(const QUuid&)> findNote;

    void run() const;
};
