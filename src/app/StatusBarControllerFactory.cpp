/*
 * Chooses the controller at the moment of the call, so attaching later does not replace a null
 * controller already handed out.
 */
#include "app/StatusBarControllerFactory.h"

#include "core/Log.h"

using namespace Qt::Literals::StringLiterals;

std::unique_ptr<StatusBarControl> StatusBarControllerFactory::create() {
    if (!m_services) {
        logLine(u"StatusBarController"_s, u"no state attached; the status item is off"_s);
        return std::make_unique<NullStatusBarControl>();
    }
    return std::make_unique<StatusBarController>(*m_services);
}
