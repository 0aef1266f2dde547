pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design

// The application's windows: the window background and the palette the
// Basic style's controls (the menu bar and its menus) draw from, both from
// the window's own appearance.
ApplicationWindow {
    color: Design.colors.appBackground
    palette.window: Design.colors.cardBackground
    palette.windowText: Design.colors.primaryText
    palette.base: Design.colors.cardBackground
    palette.text: Design.colors.primaryText
    palette.button: Design.colors.cardBackground
    palette.buttonText: Design.colors.primaryText
    palette.highlight: Design.colors.sidebarSelected
    palette.highlightedText: Design.colors.primaryText
    palette.mid: Design.colors.subtleBorder
    palette.dark: Design.colors.secondaryText
    palette.light: Design.colors.sidebarBackground
}
