/*
 * Keeps the trace as an ordered list searched from the front, so the printed line follows the
 * order in which keys were first set.
 */
#include "voicetyping/VoiceTypingPasteTrace.h"

#include "core/Clock.h"

#include <QStringList>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

void VoiceTypingPasteTrace::set(const QString& key, const QString& value) {
    for (auto& [existing, existingValue] : fields) {
        if (existing == key) {
            existingValue = value;
            return;
        }
    }
    fields.append({key, value});
}

qint64 VoiceTypingPasteTrace::elapsedMilliseconds(const Clock& clock) const {
    // A start at 12.0 s read at 12.0346 s gives 34.6, so 35 ms; a plain cast would cut it to 34.
    return std::llround((clock.monotonicSeconds() - startUptime) * 1000.0);
}

QString VoiceTypingPasteTrace::line() const {
    QStringList pairs;
    pairs.reserve(fields.size());
    for (const auto& [key, value] : fields)
        pairs.append(key + u'=' + value);
    return pairs.join(u' ');
}
