pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// A disabled control keeps the geometry with a clear colour, so its layout
// does not move when it loses the shadow.
MurmurDropShadow {
    id: root
    property bool isEnabled: true
    token: root.isEnabled ? Design.colors.shadowControl : Design.colors.shadowControlDisabled
}
