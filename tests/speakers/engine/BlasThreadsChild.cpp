// Counts its own threads first thing in `main`, before it starts any: what
// the libraries it links started while they loaded. It links OpenBLAS both
// ways the program does (the diarizer's products, and PocketSphinx, whose
// base library needs BLAS and LAPACK), then multiplies once. Run by the
// tests without the suite's thread count in its environment, as the program
// runs. Prints one line: "threads_at_main=<threads of the process at main>
// blas_threads=<threads OpenBLAS says it runs a product on>
// threads_after=<threads after the product> product=<first and last
// element of the product>".
#include "speakers/engine/Nemotron3Blas.h"

#include <cblas.h>
#include <pocketsphinx.h>

#include <QDir>

#include <cstdio>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

int processThreads() {
    return int(QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace

int main() {
    const int atMain = processThreads();
    // Keeps PocketSphinx a need of this program, whatever the linker drops.
    volatile auto keep = &ps_args;
    (void)keep;
    // Large enough that OpenBLAS would split it over threads where it had them.
    constexpr int side = 256;
    std::vector<float> a(side * side, 1.0f), b(side * side, 0.5f), c(side * side, 0.0f);
    nemotron3MatrixMultiply(side, side, side, a.data(), b.data(), c.data());
    std::printf("threads_at_main=%d blas_threads=%d threads_after=%d product=%g,%g\n", atMain,
                openblas_get_num_threads(), processThreads(), double(c.front()), double(c.back()));
    return 0;
}
