#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The two Virevid models the user can choose between.
enum class VirevidModel { small, largeTurbo };

// Model file stem, also the stored raw value: "ggml-small", "ggml-large-v3-turbo".
QString virevidModelFileStem(VirevidModel model);
QString virevidModelDisplayName(VirevidModel model);
std::optional<VirevidModel> virevidModelFromRaw(QStringView raw);
