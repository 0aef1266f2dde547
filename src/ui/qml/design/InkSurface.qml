pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// The always-dark surface of the recorder panel and the toasts, never glass.
SurfaceShape {
    fill: Design.colors.hudBackground
    hairline: Design.colors.withOpacity(Design.colors.hudText, Design.increasedContrast ? 0.24 : 0.09)
}
