import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Templates as T
import Murmurscribe.Design

// Buttons of every kind the views build: the kit's, Qt's own, a delegate,
// a switch, an exclusive pair and a menu's item; each counts its clicks.
Item {
    id: root
    width: 480
    height: 640
    property int clicks: 0
    property string lastClicked

    function count(name) {
        root.clicks += 1
        root.lastClicked = name
    }

    Column {
        spacing: 6
        PrimaryButton { objectName: "primary"; text: "Primary"; onClicked: root.count(objectName) }
        SecondaryButton { objectName: "secondaryDisabled"; text: "Disabled"; enabled: false; onClicked: root.count(objectName) }
        TextButton { objectName: "text"; text: "Text"; onClicked: root.count(objectName) }
        PressButton {
            objectName: "press"
            contentItem: Text { text: "Press" }
            onClicked: root.count(objectName)
        }
        Basic.Button { objectName: "basic"; text: "Basic"; onClicked: root.count(objectName) }
        Basic.ItemDelegate { objectName: "delegate"; text: "Row"; width: 200; onClicked: root.count(objectName) }
        MurmurSwitch { objectName: "switch"; accessibleName: "Switch"; onClicked: root.count(objectName) }
        T.ButtonGroup { id: pair }
        Basic.RadioButton { objectName: "first"; text: "First"; checked: true; T.ButtonGroup.group: pair }
        Basic.RadioButton { objectName: "second"; text: "Second"; T.ButtonGroup.group: pair }
        Item {
            objectName: "hiddenHolder"
            visible: false
            width: 10
            height: 10
            Basic.Button { objectName: "hidden"; text: "Hidden"; onClicked: root.count(objectName) }
        }
    }

    // A dropdown's field with its open list below, closing on presses
    // outside the field as the program's dropdowns do.
    Basic.Button {
        id: field
        objectName: "field"
        x: 300
        text: "Field"
        onClicked: root.count(objectName)
        Basic.Popup {
            objectName: "fieldList"
            y: field.height
            width: 120
            height: 60
            closePolicy: Basic.Popup.CloseOnEscape | Basic.Popup.CloseOnPressOutsideParent
            Basic.Button { objectName: "listRow"; text: "Row"; onClicked: root.count(objectName) }
        }
    }

    Basic.Menu {
        id: menu
        objectName: "menu"
        y: 500
        Basic.MenuItem { objectName: "menuItem"; text: "Item"; onTriggered: root.count(objectName) }
    }
}
