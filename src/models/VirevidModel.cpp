#include "models/VirevidModel.h"

using namespace Qt::Literals::StringLiterals;

QString virevidModelFileStem(VirevidModel model) {
    switch (model) {
    case VirevidModel::small: return u"ggml-small"_s;
    case VirevidModel::largeTurbo: return u"ggml-large-v3-turbo"_s;
    }
    return {};
}

QString virevidModelDisplayName(VirevidModel model) {
    switch (model) {
    case VirevidModel::small: return u"Virevid Small"_s;
    case VirevidModel::largeTurbo: return u"Virevid Large V3 Turbo"_s;
    }
    return {};
}

std::optional<VirevidModel> virevidModelFromRaw(QStringView raw) {
    if (raw == u"ggml-small")
        return VirevidModel::small;
    if (raw == u"ggml-large-v3-turbo")
        return VirevidModel::largeTurbo;
    return std::nullopt;
}
