#include "platform/speech/PocketSphinxSpeechLocales.h"

#include <QFileInfo>

#include <iterator>

using namespace Qt::Literals::StringLiterals;

namespace {

struct KnownModel {
    QStringView locale;
    QStringView package;
    // The package's folder under the model root, which is also the name of
    // its acoustic model folder and the stem of its language model.
    QStringView folder;
    QStringView dictionary;
};

// The model packages Debian ships, in the order the locales are offered.
constexpr KnownModel kKnownModels[] = {
    {u"en_US", u"pocketsphinx-en-us", u"en-us", u"cmudict-en-us.dict"},
};

// What the decoder reads from an acoustic model folder. A model of the
// semi-continuous kind keeps its mixture weights in "sendump".
constexpr QStringView kAcousticModelFiles[] = {u"feat.params", u"mdef",      u"means", u"variances",
                                               u"transition_matrices", u"noisedict", u"sendump"};

const KnownModel* knownModel(QStringView locale) {
    for (const KnownModel& known : kKnownModels) {
        if (known.locale == locale)
            return &known;
    }
    return nullptr;
}

} // namespace

QStringList PocketSphinxModel::requiredFiles() const {
    QStringList files;
    for (QStringView name : kAcousticModelFiles)
        files.append(acousticModel + u'/' + name.toString());
    files.append(languageModel);
    files.append(dictionary);
    return files;
}

PocketSphinxSpeechLocales::PocketSphinxSpeechLocales(QString modelRoot) : m_modelRoot(std::move(modelRoot)) {}

QString PocketSphinxSpeechLocales::defaultModelRoot() {
    return QStringLiteral(MURMUR_POCKETSPHINX_MODELDIR);
}

bool PocketSphinxSpeechLocales::isAvailable() const {
    // The decoder is linked into the program; a missing model makes a locale
    // not installed, not the transcriber unavailable.
    return true;
}

QStringList PocketSphinxSpeechLocales::supportedLocaleIdentifiers() const {
    QStringList locales;
    for (const KnownModel& known : kKnownModels)
        locales.append(known.locale.toString());
    return locales;
}

std::optional<QString> PocketSphinxSpeechLocales::equivalentSupportedLocale(QStringView identifier) const {
    QString wanted = identifier.trimmed().toString();
    wanted.replace(u'-', u'_');
    for (const KnownModel& known : kKnownModels) {
        if (known.locale.compare(wanted, Qt::CaseInsensitive) == 0)
            return known.locale.toString();
    }
    return std::nullopt;
}

std::optional<PocketSphinxModel> PocketSphinxSpeechLocales::model(QStringView identifier) const {
    const std::optional<QString> locale = equivalentSupportedLocale(identifier);
    if (!locale)
        return std::nullopt;
    const KnownModel* known = knownModel(*locale);
    const QString stem = known->folder.toString();
    const QString folder = m_modelRoot + u'/' + stem;
    return PocketSphinxModel{*locale,
                             known->package.toString(),
                             folder,
                             folder + u'/' + stem,
                             folder + u'/' + stem + u".lm.bin"_s,
                             folder + u'/' + known->dictionary.toString()};
}

bool PocketSphinxSpeechLocales::isInstalled(const PocketSphinxModel& model) const {
    // An empty file is a broken or interrupted install, not a model.
    for (const QString& path : model.requiredFiles()) {
        const QFileInfo file(path);
        if (!file.isFile() || file.size() == 0)
            return false;
    }
    return true;
}

QCoro::Task<QStringList> PocketSphinxSpeechLocales::supportedLocales() {
    co_return supportedLocaleIdentifiers();
}

QCoro::Task<QStringList> PocketSphinxSpeechLocales::installedLocales() {
    QStringList installed;
    for (const QString& locale : supportedLocaleIdentifiers()) {
        if (isInstalled(*model(locale)))
            installed.append(locale);
    }
    co_return installed;
}

QCoro::Task<std::optional<QString>> PocketSphinxSpeechLocales::supportedLocaleEquivalent(QString identifier) {
    co_return equivalentSupportedLocale(identifier);
}
