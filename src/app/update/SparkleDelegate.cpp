#include "app/update/SparkleDelegate.h"

#include "state/VirevidStateSettings.h"
#include "app/update/UpdateFeedSettings.h"
#include "models/ModelInstallQueries.h"
#include "models/ModelSettings.h"
#include "models/VirevidModel.h"

#include <QUrlQuery>
#include <QUuid>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every value is percent-encoded in full: the identifier comes from the
// settings file, and a "&" or "#" in it must not add keys to the query.
void addItem(QUrlQuery& query, const QString& key, const QString& value) {
    query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
}

} // namespace

SparkleDelegate::SparkleDelegate(SettingsStore& settings, const ModelInstallQueries& models, QUrl feedHost)
    : m_settings(settings), m_models(models), m_feedHost(std::move(feedHost)) {}

QUrl SparkleDelegate::feedURLForUpdater(const Updater& updater) {
    return buildFeedURL(updater.automaticallyChecksForUpdates());
}

QUrl SparkleDelegate::buildFeedURL(bool includeDeviceIdentifier) {
    QUrlQuery query;
    if (includeDeviceIdentifier)
        addItem(query, u"t"_s, deviceIdentifier());
    addItem(query, u"m"_s, UpdateFeedSettings::selectedLLMModelID.read(m_settings).isEmpty() ? u"0"_s : u"1"_s);
    addItem(query, u"s"_s, backendFlag());
    QUrl url = m_feedHost;
    url.setPath(u"/appcast.xml"_s);
    url.setQuery(query);
    return url;
}

QString SparkleDelegate::deviceIdentifier() {
    const QString stored = UpdateFeedSettings::analyticsDeviceId.read(m_settings);
    if (!stored.isEmpty())
        return stored;
    const QString created = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    UpdateFeedSettings::analyticsDeviceId.write(m_settings, created);
    return created;
}

QString SparkleDelegate::backendFlag() const {
    const QString backend = VirevidStateSettings::activeASRBackend.read(m_settings);
    if (backend == u"qwen3Asr")
        return u"3"_s;
    if (backend == u"parakeet")
        return u"0"_s;
    if (backend == u"senseVoice")
        return u"4"_s;
    if (backend == u"qwen3Asr17BMLX8Bit")
        return u"5"_s;
    if (backend == u"appleSpeechTranscriber")
        return u"6"_s;
    if (backend != u"virevid")
        return u"-1"_s;

    const auto flag = [](VirevidModel model) { return model == VirevidModel::small ? u"1"_s : u"2"_s; };
    const std::optional<VirevidModel> selected =
        virevidModelFromRaw(ModelSettings::selectedVirevidModel.read(m_settings));
    if (selected && m_models.virevidModelDownloaded(*selected))
        return flag(*selected);
    if (m_models.virevidModelDownloaded(VirevidModel::small))
        return flag(VirevidModel::small);
    if (m_models.virevidModelDownloaded(VirevidModel::largeTurbo))
        return flag(VirevidModel::largeTurbo);
    return flag(VirevidModel::small);
}
