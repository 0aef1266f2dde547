/*
 * Picks between Qt Quick's software renderer and the platform default. The environment and, where
 * needed, the X server are read into plain facts; ordered tests, the first match winning, turn
 * those into a graph and a reason; the result is then set and logged.
 */
#include "app/SceneGraphChoice.h"

#include "core/Log.h"
#include "platform/xcb/XcbDirectRendering.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

using namespace Qt::Literals::StringLiterals;

SceneGraphChoice chooseSceneGraph(const SceneGraphFacts& facts) {
    if (facts.backendNamedInEnvironment)
        return {SceneGraph::platformDefault, u"environment"_s};
    if (facts.platformName != u"xcb"_s)
        return {SceneGraph::platformDefault, u"platform"_s};
    if (facts.softwareGlAsked)
        return {SceneGraph::software, u"software-gl-asked"_s};
    if (!facts.serverOffersDirectRendering)
        return {SceneGraph::platformDefault, u"server-unknown"_s};
    // The star reads the optional's value, which is allowed only because the empty case has
    // returned above.
    if (!*facts.serverOffersDirectRendering)
        return {SceneGraph::software, u"no-direct-rendering"_s};
    return {SceneGraph::platformDefault, u"direct-rendering"_s};
}

void applySceneGraphChoice() {
    SceneGraphFacts facts;
    facts.platformName = QGuiApplication::platformName();
    facts.backendNamedInEnvironment = !qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") ||
                                      !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND");
    const QByteArray softwareGl = qgetenv("LIBGL_ALWAYS_SOFTWARE");
    // Unset, empty, "0" and "false" in either letter case mean no; anything else means yes, so
    // "False" gives false but "no" gives true.
    facts.softwareGlAsked = !softwareGl.isEmpty() && softwareGl != "0" && softwareGl.toLower() != "false";
    // These are the conditions under which chooseSceneGraph gets as far as the server's answer, so
    // the server is not asked for nothing.
    if (!facts.backendNamedInEnvironment && facts.platformName == u"xcb"_s && !facts.softwareGlAsked)
        facts.serverOffersDirectRendering = x11ServerOffersDirectRendering(QString());
    const SceneGraphChoice choice = chooseSceneGraph(facts);
    if (choice.graph == SceneGraph::software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    logLine(u"AppRuntime", u"scene graph=%1 reason=%2"_s.arg(
                               choice.graph == SceneGraph::software ? u"software"_s : u"default"_s, choice.reason));
}
