#include "api/protocol/LocalApiPaths.h"
#include "cli/HelperProgram.h"

#include <QCoreApplication>
#include <QDir>

int main(int argc, char* argv[]) {
    // Only for Qt's own conversions of the arguments and paths; no event loop runs.
    QCoreApplication application(argc, argv);
    return HelperProgram::run(QCoreApplication::arguments().mid(1), QDir::currentPath(), LocalAPI::baseFolder(),
                              stdout, stderr);
}
