#pragma once

#include "platform/speech/PocketSphinxSpeechLocales.h"
#include "support/RequiredTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// Lays out a complete model of the locale under `root`, one small file per
// file the decoder reads, as its package would; answers the model.
inline PocketSphinxModel layOutPocketSphinxModel(const QString& root, const QString& locale = QStringLiteral("en_US")) {
    const PocketSphinxSpeechLocales locales(root);
    const PocketSphinxModel model = *locales.model(locale);
    for (const QString& path : model.requiredFiles()) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("model bytes");
    }
    return model;
}

// Whether Debian's package of the English model is there: its acoustic
// model's definition file, looked up apart from the layer's own check.
inline bool englishModelPackageIsInstalled() {
    return QFileInfo::exists(PocketSphinxSpeechLocales::defaultModelRoot() + QStringLiteral("/en-us/en-us/mdef"));
}

// A test that hears real speech needs that package: it fails in CI (the
// setup installs it) and skips visibly elsewhere.
#define REQUIRE_ENGLISH_SPEECH_MODEL()                                                                             \
    REQUIRE_NOTHING_MISSING(englishModelPackageIsInstalled() ? QString() : QStringLiteral("the package pocketsphinx-en-us"))
