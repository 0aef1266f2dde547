#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

namespace HelperProgram {

// The whole helper: reads the arguments (after the program name), asks the
// program serving the local API in `baseFolder`, prints to `out` and `err`
// and gives the exit status.
int run(const QStringList& arguments, const QString& workingFolder, const QString& baseFolder, std::FILE* out,
        std::FILE* err);

} // namespace HelperProgram
