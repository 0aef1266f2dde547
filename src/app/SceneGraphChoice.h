#pragma once

#include <QString>

#include <optional>

// Which scene graph draws the windows. On an X server without direct
// rendering, OpenGL is Mesa's software rasteriser: it compiles every shader
// variant the first screen needs through LLVM before the first frame (most
// of a cold start there) and maps LLVM for good. Qt Quick's software
// renderer draws the same windows through QPainter; what it does not draw is
// shader effects (the shadows and the sheen's moving band), which such a
// machine shows without them.
enum class SceneGraph { platformDefault, software };

struct SceneGraphFacts {
    QString platformName;
    // QT_QUICK_BACKEND or QSG_RHI_BACKEND: the user's own choice stands.
    bool backendNamedInEnvironment = false;
    // LIBGL_ALWAYS_SOFTWARE asks Mesa for its software rasteriser.
    bool softwareGlAsked = false;
    // None when the server could not be asked.
    std::optional<bool> serverOffersDirectRendering;
};

struct SceneGraphChoice {
    SceneGraph graph = SceneGraph::platformDefault;
    // For the log line: why.
    QString reason;
};

SceneGraphChoice chooseSceneGraph(const SceneGraphFacts& facts);

// Reads this process's facts (the application object exists, no window yet),
// makes the choice, applies it and logs it.
void applySceneGraphChoice();
