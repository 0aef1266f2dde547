/*
 * Turns the stored automatic stop into texts for QML and writes a chosen one back. Getters read
 * the state afresh on each call, while m_shown only decides whether a selection is announced. The
 * raw text from durationOptions is what selectMaxRecordingDuration parses.
 */
#include "ui/settings/RecordingSettingsViewModel.h"

#include "state/MaxRecordingDuration.h"
#include "state/VirevidState.h"
#include "ui/settings/SettingsPageServices.h"
#include "ui/settings/SettingsSectionTexts.h"

#include <QVariantMap>

using namespace Qt::Literals::StringLiterals;

namespace Texts = SettingsSectionTexts;

// Seeding m_shown from the state keeps a first selection of the current duration from emitting a
// change.
RecordingSettingsViewModel::RecordingSettingsViewModel(const SettingsPageServices& services, QObject* parent)
    : QObject(parent), m_state(services.state),
      m_shown(::maxRecordingDurationRawText(services.state.maxRecordingDuration())) {}

QString RecordingSettingsViewModel::title() const {
    return Texts::kRecording.text();
}

QString RecordingSettingsViewModel::autoStopTitle() const {
    return Texts::kAutoStop.text();
}

// The leading :: is needed because the member of the same name hides the free function.
QVariantList RecordingSettingsViewModel::durationOptions() const {
    QVariantList options;
    for (const MaxRecordingDuration duration : allMaxRecordingDurations())
        options.append(QVariantMap{{u"text"_s, maxRecordingDurationLabel(duration)},
                                   {u"value"_s, ::maxRecordingDurationRawText(duration)}});
    return options;
}

MaxRecordingDuration RecordingSettingsViewModel::maxRecordingDuration() const {
    return m_state.maxRecordingDuration();
}

QString RecordingSettingsViewModel::maxRecordingDurationRawText() const {
    return ::maxRecordingDurationRawText(maxRecordingDuration());
}

QString RecordingSettingsViewModel::autoStopDescription() const {
    const MaxRecordingDuration duration = maxRecordingDuration();
    if (duration == MaxRecordingDuration::unlimited)
        return QString();
    return Texts::kAutoStopDescription.text().arg(maxRecordingDurationLabel(duration));
}

void RecordingSettingsViewModel::selectMaxRecordingDuration(const QString& rawText) {
    const std::optional<MaxRecordingDuration> duration = maxRecordingDurationFromRaw(rawText);
    if (!duration)
        return;
    // Stored before the signal, since bindings re-read the state when it fires. Picking the shown
    // duration again still writes it but emits nothing.
    m_state.setMaxRecordingDuration(*duration);
    const QString shown = ::maxRecordingDurationRawText(*duration);
    if (shown == m_shown)
        return;
    m_shown = shown;
    Q_EMIT maxRecordingDurationChanged();
}
