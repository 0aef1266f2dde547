#include "platform/speech/SpeechAssetError.h"

#include "core/LocalizedText.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kTooManyLocalesText{"SpeechAssets", "speech_assets_error_too_many_locales",
                                        "Speech assets: no more languages can be reserved",
                                        "No more speech languages can be kept ready at the same time."};
constexpr LocalizedText kLocaleNotSupportedText{"SpeechAssets", "speech_assets_error_locale_not_supported",
                                            "Speech assets: no speech model exists for the language; %1 is its "
                                            "identifier",
                                            "No speech model is available for %1."};
constexpr LocalizedText kPackageNotInstalledText{"SpeechAssets", "speech_assets_error_package_not_installed",
                                             "Speech assets: the language's model is not installed; %1 is the "
                                             "language identifier, %2 the package to install",
                                             "The speech model for %1 is not installed. Install the package %2 "
                                             "with your system's package manager (for example: sudo apt install "
                                             "%2), then try again."};

} // namespace

SpeechAssetError::SpeechAssetError(QString domain, qint64 code, QString snakeCode, QString description,
                                   QString logDetail)
    : Error(std::move(snakeCode), std::move(description), std::move(logDetail)), m_domain(std::move(domain)),
      m_domainCode(code) {}

QString SpeechAssetError::speechErrorDomain() {
    return u"SFSpeechErrorDomain"_s;
}

QString SpeechAssetError::modelErrorDomain() {
    return u"PocketSphinxModel"_s;
}

SpeechAssetError SpeechAssetError::tooManyAssetLocalesAllocated(int capacity) {
    return SpeechAssetError(speechErrorDomain(), kTooManyAssetLocalesAllocated, u"too_many_asset_locales_allocated"_s,
                            kTooManyLocalesText.text(), u"reservations full capacity=%1"_s.arg(capacity));
}

SpeechAssetError SpeechAssetError::localeNotSupported(const QString& locale) {
    return SpeechAssetError(modelErrorDomain(), kLocaleNotSupported, u"locale_not_supported"_s,
                            kLocaleNotSupportedText.text().arg(locale), u"no model for locale=%1"_s.arg(locale));
}

SpeechAssetError SpeechAssetError::modelPackageNotInstalled(const QString& locale, const QString& package) {
    return SpeechAssetError(modelErrorDomain(), kModelPackageNotInstalled, u"model_package_not_installed"_s,
                            kPackageNotInstalledText.text().arg(locale, package),
                            u"model missing locale=%1 package=%2"_s.arg(locale, package));
}

bool SpeechAssetError::isTooManyAssetLocalesAllocated() const {
    return m_domain == speechErrorDomain() && m_domainCode == kTooManyAssetLocalesAllocated;
}
