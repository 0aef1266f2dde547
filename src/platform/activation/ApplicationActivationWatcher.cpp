/*
 * Builds the watcher for a platform without an X display: it logs the platform's name and sets up
 * no source of activations.
 */
#include "platform/activation/ApplicationActivationWatcher.h"

#include "core/Log.h"

using namespace Qt::Literals::StringLiterals;

NullApplicationActivationWatcher::NullApplicationActivationWatcher(const QString& platformName, QObject* parent)
    : ApplicationActivationWatcher(parent) {
    logLine(u"ApplicationActivationWatcher",
            u"no X11 display platform=%1; activations of other applications are not watched"_s.arg(platformName));
}
