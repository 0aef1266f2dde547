#include "diagnostics/SupportBreadcrumbs.h"

#include "platform/settings/SettingsStore.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace SupportBreadcrumbs {

namespace {

bool isRecordingTrigger(const QString& trigger) {
    static const QStringList kTriggers{u"normal-recording"_s, u"fn"_s, u"shortcut"_s, u"meeting-manual"_s,
                                       u"meeting-automatic"_s};
    return kTriggers.contains(trigger);
}

} // namespace

void recordLastRecordingTrigger(SettingsStore& defaults, const QString& trigger, double time) {
    if (!isRecordingTrigger(trigger))
        return;
    defaults.setValue(QString::fromLatin1(kLastRecordingTriggerKey), trigger);
    defaults.setValue(QString::fromLatin1(kLastRecordingTriggerAtKey), time);
}

void recordLastImportRejection(SettingsStore& defaults, const QString& reason, double time) {
    defaults.setValue(QString::fromLatin1(kLastImportRejectionKey), reason);
    defaults.setValue(QString::fromLatin1(kLastImportRejectionAtKey), time);
}

void recordImportPersistFailure(SettingsStore& defaults, const QString& detail, double time) {
    recordLastImportRejection(defaults, u"persist_failed"_s, time);
    defaults.setValue(QString::fromLatin1(kLastImportPersistFailureKey), detail);
    defaults.setValue(QString::fromLatin1(kLastImportPersistFailureAtKey), time);
}

QString recentRecordingTrigger(const SettingsStore& defaults, double now) {
    const double at = defaults.doubleValue(QString::fromLatin1(kLastRecordingTriggerAtKey), 0.0);
    if (!(at > 0) || now - at > kRetentionSeconds)
        return u"unknown"_s;
    return defaults.stringValue(QString::fromLatin1(kLastRecordingTriggerKey), u"unknown"_s);
}

} // namespace SupportBreadcrumbs
