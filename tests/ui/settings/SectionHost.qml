import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.Ui

SettingsSection {
    width: 400
    title: "General"
    Rectangle {
        objectName: "firstRow"
        Layout.fillWidth: true
        implicitHeight: 30
    }
    SettingsDivider {
        Layout.fillWidth: true
    }
    Rectangle {
        objectName: "secondRow"
        Layout.fillWidth: true
        implicitHeight: 40
    }
}
