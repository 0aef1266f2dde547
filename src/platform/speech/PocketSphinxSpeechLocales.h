#pragma once

#include "platform/speech/SystemSpeechLocales.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// A locale's PocketSphinx model as its Debian package lays it out under the
// model root: the acoustic model folder, the language model and the
// pronunciation dictionary.
struct PocketSphinxModel {
    QString locale;
    // The Debian package that installs the model.
    QString package;
    // The package's folder under the model root.
    QString folder;
    // Full paths.
    QString acousticModel;
    QString languageModel;
    QString dictionary;

    // Every file the decoder reads; the model is installed when all are there.
    QStringList requiredFiles() const;
    bool operator==(const PocketSphinxModel&) const = default;
};

// The system speech locales over PocketSphinx: the supported locales are
// those with a model package this layer knows, the installed ones those whose
// model is complete under the model root (pkg-config's `modeldir` unless a
// test gives another).
class PocketSphinxSpeechLocales final : public SystemSpeechLocales {
public:
    explicit PocketSphinxSpeechLocales(QString modelRoot = defaultModelRoot());

    static QString defaultModelRoot();
    const QString& modelRoot() const { return m_modelRoot; }

    bool isAvailable() const override;
    QCoro::Task<QStringList> supportedLocales() override;
    QCoro::Task<QStringList> installedLocales() override;
    QCoro::Task<std::optional<QString>> supportedLocaleEquivalent(QString identifier) override;

    // The answers above without waiting, for the asset inventory and the
    // analyser beside this layer.
    QStringList supportedLocaleIdentifiers() const;
    // The supported locale in this spelling: case does not matter, "-" and
    // "_" are alike, blanks at either end are ignored.
    std::optional<QString> equivalentSupportedLocale(QStringView identifier) const;
    // The model of a supported locale in any spelling; none for others.
    std::optional<PocketSphinxModel> model(QStringView identifier) const;
    bool isInstalled(const PocketSphinxModel& model) const;

private:
    QString m_modelRoot;
};
