pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

MurmurDropShadow {
    token: Design.colors.shadowRaised
}
