#pragma once

#include "api/protocol/APIMethod.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// One command of the helper as the local API takes it: a method and its
// params record.
struct HelperRequest {
    APIMethod method = APIMethod::status;
    // Empty when the method is sent without params.
    QJsonObject params;
    // Print the result record as the program sent it.
    bool json = false;
    // For "models select" and "language select": what was asked for, named in
    // the confirmation.
    QString subject;
    // The command as its words name it ("record stop --wait"), for the
    // sentence that says it went unanswered.
    QString command;
    // How long the program may take to answer: what its method does at most
    // before it answers, with room to spare.
    std::chrono::seconds answerWithin{0};

    bool operator==(const HelperRequest&) const = default;
};

namespace HelperArguments {

// The arguments after the program name. None when help was asked for.
// Throws HelperFailure (usage) for anything it cannot read. A file to
// transcribe is made absolute against `workingFolder`, since the program
// resolves relative paths against its own.
std::optional<HelperRequest> parse(const QStringList& arguments, const QString& workingFolder);

QString usageText();

} // namespace HelperArguments
