#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class Message;
enum class DisplayProjectionReliability;

// What the export entry needs of the application state: the timestamp
// recovery of the dispatch and the reliability of the edit projection. The
// entry sits below the state, so the composition root hands it this view.
// GUI thread.
class ExportNoteHost {
public:
    virtual ~ExportNoteHost() = default;
    // The note's timed lines from its audio again; none on every failure.
    // The note is not changed.
    virtual QCoro::Task<std::optional<QString>> recoverTimestamps(std::shared_ptr<Message> note) = 0;
    // How well the note's display projection matches its edited text.
    virtual DisplayProjectionReliability displayProjectionReliability(const Message& note) = 0;
};
