#pragma once

#include <QSize>

class QWindow;

// Without a compositing manager X11 draws a window's transparent pixels
// black, so a rounded floating window shows square dark corners; there the
// window is cut to its rounded shape. With one, the mask is cleared and the
// transparency does the work (and keeps the edge antialiased).
bool hasCompositingManager();
void shapeFloatingWindow(QWindow& window, QSize size, int cornerRadius);
