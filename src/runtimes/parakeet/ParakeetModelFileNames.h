#pragma once

#include <QStringView>

// The Parakeet TDT 0.6b v3 weight file of a model folder on Linux, in the
// format of the whisper.cpp tree's Parakeet library; a folder holds one of
// them, and the f16 one is looked for first.
inline constexpr QStringView kParakeetF16ModelFileName = u"ggml-parakeet-tdt-0.6b-v3.bin";
inline constexpr QStringView kParakeetQ8ModelFileName = u"ggml-parakeet-tdt-0.6b-v3-q8_0.bin";
