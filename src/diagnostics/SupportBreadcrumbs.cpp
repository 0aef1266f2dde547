/*
 * Keeps a few support facts in the settings store, each as a value beside the time it was
 * recorded, and turns them into short text lines on request. The record functions overwrite the
 * previous pair; the read functions look at the time first and use the value only when its age
 * fits the retention window. Import reasons and failure details are stored as given and checked
 * when read, so a line shows nothing outside the permitted names and characters.
 */
#include "diagnostics/SupportBreadcrumbs.h"

#include "diagnostics/CompactAge.h"
#include "platform/settings/SettingsStore.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <string_view>

using namespace Qt::Literals::StringLiterals;

namespace SupportBreadcrumbs {

namespace {

bool isRecordingTrigger(const QString& trigger) {
    static const QStringList kTriggers{u"normal-recording"_s, u"fn"_s, u"shortcut"_s, u"meeting-manual"_s,
                                       u"meeting-automatic"_s};
    return kTriggers.contains(trigger);
}

// Applied when the line is built: recordLastImportRejection stores whatever it is given, and a
// name missing here is reported as "none".
bool isImportRejectionReason(const QString& reason) {
    static const QStringList kReasons{u"recording"_s, u"drop_unreadable"_s, u"unsupported"_s, u"persist_failed"_s};
    return kReasons.contains(reason);
}

constexpr std::string_view kPersistFailureDetailCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 _=#<().:-";
// 26 + 26 letters, 10 digits and 10 other characters make 72; changing the set means changing this
// number too.
static_assert(kPersistFailureDetailCharacters.size() == 72);

// Indexed by ASCII code; every other code unit (a surrogate half included)
// is outside the set.
const std::array<bool, 128>& persistFailureDetailAllowedCharacters() {
    static const std::array<bool, 128> allowed = [] {
        std::array<bool, 128> table{};
        for (const char c : kPersistFailureDetailCharacters)
            table[static_cast<unsigned char>(c)] = true;
        return table;
    }();
    return allowed;
}

} // namespace

void recordLastRecordingTrigger(SettingsStore& defaults, const QString& trigger, double time) {
    // Only listed triggers reach the store, so recentRecordingTrigger returns the stored name
    // without checking it again.
    if (!isRecordingTrigger(trigger))
        return;
    defaults.setValue(QString::fromLatin1(kLastRecordingTriggerKey), trigger);
    defaults.setValue(QString::fromLatin1(kLastRecordingTriggerAtKey), time);
}

void recordLastImportRejection(SettingsStore& defaults, const QString& reason, double time) {
    defaults.setValue(QString::fromLatin1(kLastImportRejectionKey), reason);
    defaults.setValue(QString::fromLatin1(kLastImportRejectionAtKey), time);
}

// Writes both pairs with one time. A later refusal replaces only the rejection pair, so the two
// support lines can then show different ages.
void recordImportPersistFailure(SettingsStore& defaults, const QString& detail, double time) {
    recordLastImportRejection(defaults, u"persist_failed"_s, time);
    defaults.setValue(QString::fromLatin1(kLastImportPersistFailureKey), detail);
    defaults.setValue(QString::fromLatin1(kLastImportPersistFailureAtKey), time);
}

QString recentRecordingTrigger(const SettingsStore& defaults, double now) {
    const double at = defaults.doubleValue(QString::fromLatin1(kLastRecordingTriggerAtKey), 0.0);
    // A missing time reads as 0 and fails the test; written as !(at > 0), it catches NaN as well.
    if (!(at > 0) || now - at > kRetentionSeconds)
        return u"unknown"_s;
    return defaults.stringValue(QString::fromLatin1(kLastRecordingTriggerKey), u"unknown"_s);
}

bool isShowablePersistFailureDetail(QStringView detail) {
    // Every allowed character is one UTF-16 unit, so once all units pass the
    // length in units is the length in characters.
    if (detail.size() > kPersistFailureDetailMaximumLength)
        return false;
    const std::array<bool, 128>& allowed = persistFailureDetailAllowedCharacters();
    return std::all_of(detail.begin(), detail.end(), [&allowed](QChar c) {
        // The bound must be tested first: a code unit of 128 or more would index past the table.
        return c.unicode() < allowed.size() && allowed[c.unicode()];
    });
}

QString lastImportRejectionLine(const SettingsStore& defaults, double now) {
    const double at = defaults.doubleValue(QString::fromLatin1(kLastImportRejectionAtKey), 0.0);
    const double age = now - at;
    // Both ends count: at exactly 2,592,000 seconds the rejection is still shown, one second later
    // it is not.
    if (at > 0 && age >= 0 && age <= kRetentionSeconds) {
        const QString reason = defaults.stringValue(QString::fromLatin1(kLastImportRejectionKey), QString());
        if (isImportRejectionReason(reason))
            return u"last_import_rejection="_s + reason + u'@' + formatCompactAge(age);
    }
    return u"last_import_rejection=none"_s;
}

std::optional<QString> lastImportPersistFailureLine(SettingsStore& defaults, double now) {
    const double at = defaults.doubleValue(QString::fromLatin1(kLastImportPersistFailureAtKey), 0.0);
    if (!(at > 0))
        return std::nullopt;
    const double age = now - at;
    // Only expiry deletes the keys. A time in the future gives a negative age, which passes here
    // and is turned away below with the stored detail left in place.
    if (age > kRetentionSeconds) {
        defaults.remove(QString::fromLatin1(kLastImportPersistFailureKey));
        defaults.remove(QString::fromLatin1(kLastImportPersistFailureAtKey));
        return std::nullopt;
    }
    if (!(age >= 0))
        return std::nullopt;
    const QString detail = defaults.stringValue(QString::fromLatin1(kLastImportPersistFailureKey), QString());
    if (detail.isEmpty() || !isShowablePersistFailureDetail(detail))
        return std::nullopt;
    // The age goes after the first word, so leading spaces are skipped to find it. For "  save
    // failed code=5", start is 2 and space is 6, which gives
    // "last_import_persist_failure=save@<age> failed code=5". A detail of spaces alone gives no
    // line.
    qsizetype start = 0;
    while (start < detail.size() && detail[start] == u' ')
        ++start;
    if (start == detail.size())
        return std::nullopt;
    const qsizetype space = detail.indexOf(u' ', start);
    const QString first = detail.sliced(start, (space < 0 ? detail.size() : space) - start);
    QString line = u"last_import_persist_failure="_s + first + u'@' + formatCompactAge(age);
    if (space >= 0 && space + 1 < detail.size())
        line += u' ' + detail.sliced(space + 1);
    return line;
}

QString importSupportLines(SettingsStore& defaults, double now) {
    QString lines = lastImportRejectionLine(defaults, now);
    if (const std::optional<QString> failure = lastImportPersistFailureLine(defaults, now))
        lines += u'\n' + *failure;
    return lines;
}

} // namespace SupportBreadcrumbs
