pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// The permission meeting capture needs: a symbol, the title over the state,
// and the one control the state calls for: a mark while granted, Restart
// while a restart would apply it, Grant while it is missing. Anchored rather
// than in a RowLayout, so that wrapping texts keep the trailing control
// beside them (Qt 6.4's layouts keep an earlier, narrower text's height).
Item {
    id: root
    property string title
    property string statusText
    // A third line, shown only when there is one.
    property string instruction
    property bool isGranted
    property bool needsRestart
    property bool isChecking
    property string grantLabel
    property string restartLabel
    signal grant()
    signal restart()

    objectName: "meetingRecordingPermissionRow"
    implicitWidth: 20 + 24 + 8 + texts.implicitWidth + 8 + trailing.implicitWidth + 20
    implicitHeight: Math.max(texts.implicitHeight, trailing.implicitHeight, leading.implicitHeight) + 24

    Item {
        id: leading
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 24
        implicitHeight: leadingSymbol.implicitHeight
        width: 24
        height: implicitHeight
        Accessible.ignored: true

        MurmurSymbol {
            id: leadingSymbol
            objectName: "meetingRecordingPermissionSymbol"
            anchors.centerIn: parent
            name: root.isGranted ? "checkmark.circle.fill" : "exclamationmark.triangle.fill"
            size: 15
            font.weight: Font.Normal
            // The warning colour is the system orange at 85 %.
            color: root.isGranted ? Design.colors.accent : Design.colors.warningOrange
        }
    }

    Column {
        id: texts
        anchors.left: leading.right
        anchors.leftMargin: 8
        anchors.right: trailing.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        Text {
            objectName: "meetingRecordingPermissionTitle"
            width: texts.width
            text: root.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: Design.colors.primaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "meetingRecordingPermissionStatus"
            width: texts.width
            text: root.statusText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: Design.colors.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "meetingRecordingPermissionInstruction"
            width: texts.width
            visible: text.length > 0
            text: root.instruction
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: Design.colors.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Item {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: root.isGranted ? grantedMark.implicitWidth
                                      : (root.needsRestart ? restartButton.implicitWidth : grantButton.implicitWidth)
        implicitHeight: root.isGranted ? grantedMark.implicitHeight
                                       : (root.needsRestart ? restartButton.implicitHeight : grantButton.implicitHeight)
        width: implicitWidth
        height: implicitHeight

        MurmurSymbol {
            id: grantedMark
            objectName: "meetingRecordingPermissionGrantedMark"
            anchors.centerIn: parent
            visible: root.isGranted
            name: "checkmark.circle.fill"
            size: 16
            font.weight: Font.Normal
            color: Design.colors.accent
        }
        PrimaryButton {
            id: restartButton
            objectName: "meetingScreenRecordingRestartButton"
            anchors.centerIn: parent
            visible: !root.isGranted && root.needsRestart
            size: PrimaryButton.Compact
            text: root.restartLabel
            Accessible.name: root.restartLabel
            onClicked: root.restart()
        }
        PrimaryButton {
            id: grantButton
            objectName: "meetingRecordingGrantButton"
            anchors.centerIn: parent
            visible: !root.isGranted && !root.needsRestart
            enabled: !root.isChecking
            size: PrimaryButton.Compact
            text: root.grantLabel
            Accessible.name: root.grantLabel
            onClicked: root.grant()
        }
    }
}
