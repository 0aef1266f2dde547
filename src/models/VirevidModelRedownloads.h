#pragma once

#include "models/VirevidModel.h"

#include <QCoro/QCoroTask>

// Installs a Virevid model again, for a model whose files failed to load: the
// bytes an interrupted attempt kept are resumed, and the damaged files stay
// until the new ones are checked and swapped in. GUI thread; outlives its
// callers.
class VirevidModelRedownloads {
public:
    virtual ~VirevidModelRedownloads() = default;
    // True once the model was downloaded and installed again; false when
    // refused (a meeting, another install), with the refusal logged. Throws
    // the deletion's or the install's error, CancelledError when cancelled.
    virtual QCoro::Task<bool> redownloadVirevidModel(VirevidModel model) = 0;
};
