/*
 * Translates the library-side check of a weight file into the load gate's own problem type;
 * compiled only when the Parakeet library is built in.
 */
#include "app/ParakeetWeightFileCheck.h"

#ifdef MURMURSCRIBE_HAVE_PARAKEET_LIBRARY
#include "runtimes/parakeet/ParakeetModelFileCheck.h"

#include <QFile>

std::optional<ParakeetWeightFileProblem> checkParakeetWeightFile(const QString& path) {
    const ParakeetModelFileCheck check(QFile::encodeName(path).constData());
    if (check.passed())
        return std::nullopt;
    // A failed check that is not a truncation counts as no Parakeet model.
    return ParakeetWeightFileProblem {check.truncated() ? ParakeetWeightFileProblem::Kind::truncated
                                                        : ParakeetWeightFileProblem::Kind::notParakeetModel,
                                      check.problem()};
}
#endif
