#pragma once

#include <QString>

#include <optional>

// Whether the X server of `displayName` (empty: $DISPLAY) lets clients render
// straight on a graphics card: it offers DRI3 or DRI2 (Mesa's drivers) or
// NVIDIA's own GLX. On a server with none of them (Xvfb, Xvnc, a display
// forwarded over the network) OpenGL is a software rasteriser. None when
// the server cannot be reached.
std::optional<bool> x11ServerOffersDirectRendering(const QString& displayName);
