#pragma once

#include "models/ModelServerCatalogue.h"

#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

// The model server catalogue this program ships, with the hub's file sizes
// and digests.
inline ModelServerCatalogue shippedModelCatalogue() {
    QFile file(QStringLiteral(MURMUR_SOURCE_DIR "/src/models/model-server.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    std::optional<ModelServerCatalogue> catalogue = ModelServerCatalogue::decoded(file.readAll());
    EXPECT_TRUE(catalogue.has_value());
    return catalogue.value_or(ModelServerCatalogue::published(QUrl(QStringLiteral("https://models.example.org"))));
}
