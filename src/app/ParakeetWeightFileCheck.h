#pragma once

#include "models/parakeet/ParakeetModelLoadGate.h"

#include <QString>

#include <optional>

#ifdef MURMURSCRIBE_HAVE_PARAKEET_LIBRARY
// The load gate's look at the weight file: the walk the library's loader
// will take, so that a damaged file is refused before the library reads it.
std::optional<ParakeetWeightFileProblem> checkParakeetWeightFile(const QString& path);
#endif
