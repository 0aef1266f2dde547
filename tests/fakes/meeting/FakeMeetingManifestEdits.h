#pragma once

#include "library/projection/DisplayProjection.h"
#include "library/record/Message.h"
#include "meeting/MeetingManifestEdits.h"

#include <QList>

// The meeting store's manifest commit as the test scripts it: one outcome for
// every commit; records what each commit was handed.
class FakeMeetingManifestEdits final : public MeetingManifestEdits {
public:
    struct Commit {
        QString textAtCommit;
        DisplayProjection projection;
        std::optional<QString> edit;
    };
    Outcome outcome = Outcome::noManifest;
    QList<Commit> commits;

    Outcome commitEdit(Message& message, const DisplayProjection& projection,
                       const std::optional<QString>& edit) override {
        commits.append(Commit{message.text(), projection, edit});
        return outcome;
    }
};
