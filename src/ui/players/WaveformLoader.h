#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QVector>

#include <functional>

// Reads an audio file's levels for a waveform of `count` bars (at least 1),
// each 0 to 1; an empty list when the file cannot be read. The caller resumes
// on its own thread.
using WaveformLoader = std::function<QCoro::Task<QVector<float>>(QString path, int count)>;
