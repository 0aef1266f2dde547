// The main of every benchmark executable that needs no GUI: the benchmarks
// run inside a Qt application, as the code they measure expects.
#include "RunBenchmarks.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    return runBenchmarks<QCoreApplication>(argc, argv);
}
