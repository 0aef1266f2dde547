#pragma once

#include <QtGlobal>

// Row-major C (m x n) = A (m x k) . B (k x n): one single-precision OpenBLAS
// matrix multiply, no transposition. Empty dimensions are allowed (k = 0
// gives zeros). Throws std::length_error for a negative dimension or one
// that OpenBLAS's 32-bit sizes cannot express.
void nemotron3MatrixMultiply(qint64 m, qint64 n, qint64 k, const float* a, const float* b, float* c);

// Holds OpenBLAS to one thread, once per process, from any thread: the
// diarizer's products are small and its caller already runs on a pool
// thread, so BLAS's own threads would only compete with the others.
// Every product here calls it first.
void nemotron3UseOneBlasThread();
