// Ends the OpenBLAS threads its own load started, as the program does at its
// start, then multiplies on the threads left. Run by the tests with and
// without a thread count in its environment: without one OpenBLAS starts its
// threads at load as it does in the program. Prints one line of what it saw:
// "loaded=<threads OpenBLAS had> ended=<threads ended> after=<threads
// OpenBLAS has> process_before=<threads of the process> process_after=<threads
// after the product> product=<first and last element of the product>".
#include "speakers/engine/BlasThreads.h"
#include "speakers/engine/Nemotron3Blas.h"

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
    const int loaded = blasThreadCount();
    const int before = processThreads();
    const int ended = releaseBlasThreadsStartedAtLoad();
    const int after = blasThreadCount();
    // Large enough that OpenBLAS splits it over threads where it has them.
    constexpr int side = 256;
    std::vector<float> a(side * side, 1.0f), b(side * side, 0.5f), c(side * side, 0.0f);
    nemotron3MatrixMultiply(side, side, side, a.data(), b.data(), c.data());
    std::printf("loaded=%d ended=%d after=%d process_before=%d process_after=%d product=%g,%g\n", loaded, ended, after,
                before, processThreads(), double(c.front()), double(c.back()));
    return 0;
}
