/*
 * Appends progress fractions to a vector that must outlive the run.
 */
#include "ChunkTestSupport.h"

QCoro::Task<> recordProgress(std::vector<double>* fractions, double fraction) {
    fractions->push_back(fraction);
    co_return;
}
