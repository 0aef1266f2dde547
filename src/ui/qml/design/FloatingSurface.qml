pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// The surface of floating windows, in the ink (near-black) or the paper
// tone. Without system glass it is always the tone's fill and hairline, so
// reduced transparency changes nothing here.
SurfaceShape {
    id: root
    enum Tone { Ink, Paper }
    property int tone: FloatingSurface.Paper
    fill: root.tone === FloatingSurface.Ink ? Design.colors.hudBackground : Design.colors.appBackground
    hairline: root.tone === FloatingSurface.Ink
              ? Design.colors.withOpacity(Design.colors.hudText, Design.increasedContrast ? 0.24 : 0.09)
              : (Design.increasedContrast ? Design.colors.subtleBorder : Design.colors.glassBorder)
}
