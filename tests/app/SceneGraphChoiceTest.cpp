/*
 * Checks the choice of scene graph at three depths: the decision over hand-made facts, the query
 * that gets the direct-rendering fact from an X server, and the running program, whose log line
 * shows the two joined. The last two start an Xvfb of their own, so the desktop of the machine
 * running the tests has no say in the result.
 */
#include "app/SceneGraphChoice.h"

#include "platform/xcb/XcbDirectRendering.h"
#include "support/AppProcess.h"
#include "support/IsolatedHome.h"
#include "support/PrivateXvfb.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::Literals::StringLiterals;

TEST(SceneGraphChoice, softwareOnlyOnAnX11ServerWithoutDirectRenderingOrWhenAsked) {
    struct Case {
        const char* name;
        SceneGraphFacts facts;
        SceneGraph graph;
        QString reason;
    };
    // The facts are the platform, whether a backend was named, whether software GL was asked for,
    // and the server's answer, if there is one. On xcb the earlier fact wins: {xcb, false, true,
    // true} gives software although the server offers direct rendering.
    const Case cases[] = {
        {"Xvfb, Xvnc or a forwarded display", {u"xcb"_s, false, false, false}, SceneGraph::software,
         u"no-direct-rendering"_s},
        {"a server with DRI or NVIDIA's GLX", {u"xcb"_s, false, false, true}, SceneGraph::platformDefault,
         u"direct-rendering"_s},
        {"the user named a backend", {u"xcb"_s, true, false, false}, SceneGraph::platformDefault, u"environment"_s},
        {"the user named one and asked Mesa for software", {u"xcb"_s, true, true, true}, SceneGraph::platformDefault,
         u"environment"_s},
        {"Mesa asked for software", {u"xcb"_s, false, true, true}, SceneGraph::software, u"software-gl-asked"_s},
        {"a server that could not be asked", {u"xcb"_s, false, false, std::nullopt}, SceneGraph::platformDefault,
         u"server-unknown"_s},
        {"Wayland", {u"wayland"_s, false, false, false}, SceneGraph::platformDefault, u"platform"_s},
        {"offscreen", {u"offscreen"_s, false, true, std::nullopt}, SceneGraph::platformDefault, u"platform"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SceneGraphChoice choice = chooseSceneGraph(c.facts);
        EXPECT_EQ(choice.graph, c.graph);
        EXPECT_EQ(choice.reason, c.reason);
    }
}

TEST(SceneGraphChoice, xvfbOffersNoDirectRenderingAndANoServerDisplayIsUnknown) {
    const PrivateXvfb xvfb;
    EXPECT_EQ(x11ServerOffersDirectRendering(xvfb.display()), std::optional<bool>(false));
    // No answer must stay apart from false: in the table above false leads to the software scene
    // graph, nullopt keeps the platform's default.
    EXPECT_EQ(x11ServerOffersDirectRendering(u":4093"_s), std::nullopt);
}

// The program on an X server without direct rendering draws its first
// frame with the software scene graph.
TEST(SceneGraphChoice, theProgramOnXvfbDrawsWithTheSoftwareSceneGraph) {
    const PrivateXvfb xvfb;
    IsolatedHome home;
    QProcessEnvironment environment = home.environment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    environment.insert(u"DISPLAY"_s, xvfb.display());
    // Qt takes its renderer from the first two variables and Mesa turns to software by the third;
    // one left set could bring in a reason other than the server's answer.
    environment.remove(u"QT_QUICK_BACKEND"_s);
    environment.remove(u"QSG_RHI_BACKEND"_s);
    environment.remove(u"LIBGL_ALWAYS_SOFTWARE"_s);
    AppProcess app(environment);
    app.start();
    ASSERT_TRUE(app.waitForLineStartingWith(u"[AppRuntime] first window shown after_ms="_s));
    EXPECT_EQ(app.count(u"[AppRuntime] scene graph=software reason=no-direct-rendering"_s), 1);
    app.sendSignal(SIGTERM);
    ASSERT_TRUE(app.waitForExit());
    EXPECT_EQ(app.exitCode(), 0);
}
