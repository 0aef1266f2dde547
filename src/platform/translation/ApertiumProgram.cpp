/*
 * Searches PATH anew on each call; no result is kept.
 */
#include "platform/translation/ApertiumProgram.h"

#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

QString apertiumProgramOnPath() {
    return QStandardPaths::findExecutable(u"apertium"_s);
}
