pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

MurmurDropShadow {
    id: root
    property bool isHovered: false
    token: root.isHovered ? Design.colors.shadowRecordButtonHovered : Design.colors.shadowRecordButton
}
