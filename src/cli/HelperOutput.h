#pragma once

#include "cli/HelperArguments.h"

#include <QJsonObject>
#include <QString>

namespace HelperOutput {

// What the helper prints for a result: plain lines for a person (a list as
// one line per entry, a transcript's text, the outcome's message), or with
// --json the result record itself. Ends with a line feed unless empty.
// Throws HelperFailure (apiError) when the result does not read as the
// method's record, a selection was answered with false, or a stop that
// waited for its note came back without one.
QString forResult(const HelperRequest& request, const QJsonObject& result);

// The id "models select" sends for what the user typed: a model's name as
// "models list" prints it (any case, with or without its remark in
// parentheses) or its id. Anything else is sent as it is, for the program
// to refuse.
QString modelIdFor(const QJsonObject& modelsList, const QString& wanted);

} // namespace HelperOutput
