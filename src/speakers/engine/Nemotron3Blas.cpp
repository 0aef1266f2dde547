/*
 * Wraps OpenBLAS's matrix multiply with checked sizes and a process-wide limit of one thread, set
 * before the first product.
 */
#include "speakers/engine/Nemotron3Blas.h"

#include <cblas.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <stdexcept>

namespace {

int blasDimension(qint64 value) {
    if (value < 0 || value > std::numeric_limits<int>::max())
        throw std::length_error("nemotron3MatrixMultiply: a dimension is negative or too large");
    return int(value);
}

} // namespace

void nemotron3UseOneBlasThread() {
    static std::once_flag once;
    // Threads arriving together wait here until the limit is set, so none runs a product before it
    // holds.
    std::call_once(once, [] { openblas_set_num_threads(1); });
}

void nemotron3MatrixMultiply(qint64 m, qint64 n, qint64 k, const float* a, const float* b, float* c) {
    const int rows = blasDimension(m);
    const int columns = blasDimension(n);
    const int inner = blasDimension(k);
    if (rows == 0 || columns == 0)
        return;
    if (inner == 0) {
        // The count is widened to 64 bits, as rows x columns can exceed an int.
        std::fill(c, c + qint64(rows) * columns, 0.0f);
        return;
    }
    nemotron3UseOneBlasThread();
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, rows, columns, inner, 1.0f, a, inner, b, columns, 0.0f, c,
                columns);
}
