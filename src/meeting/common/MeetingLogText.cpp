#include "meeting/common/MeetingLogText.h"

#include "core/Error.h"
#include "core/Redaction.h"

QString describeMeetingError(const std::exception& error) {
    if (const auto* component = dynamic_cast<const Error*>(&error))
        return redactedPathsInText(component->logDetail());
    return redactedPathsInText(QString::fromUtf8(error.what()));
}
