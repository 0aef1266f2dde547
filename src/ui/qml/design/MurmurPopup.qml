pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic

// The program's in-window popup: it never leaves its window. Qt moves it
// inside, 8 points from the window's edges, and shrinks it where the window
// is smaller than it; Popup's own default (no margins) leaves it where its
// anchor puts it, cut off by the window's edge. Every popover, sheet and
// list of the program is one.
Popup {
    margins: 8
}
