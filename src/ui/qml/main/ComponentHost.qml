pragma ComponentBehavior: Bound
import QtQuick

// Holds one instance of `component` while `active`: a Loader for the
// components of files with bound component behaviour. Qt 6.4's Loader makes
// its item in a context of its own, which such a component refuses ("Cannot
// instantiate bound component outside its creation context"); createObject
// keeps the context the component was written in.
Item {
    id: root
    property Component component
    property bool active: true
    // The item fills the host; otherwise the host takes the item's size.
    property bool fillsHost: true
    property Item item: null
    property bool _completed: false
    signal loaded()

    implicitWidth: root.item ? root.item.implicitWidth : 0
    implicitHeight: root.item ? root.item.implicitHeight : 0

    function rebuild() {
        if (!root._completed)
            return
        if (root.item) {
            // Gone from view at once; the object itself goes a turn later.
            const old = root.item
            root.item = null
            old.visible = false
            old.parent = null
            old.destroy()
        }
        if (!root.active || !root.component)
            return
        const made = root.component.createObject(root) as Item
        if (!made)
            return
        root.item = made
        root.fit()
        root.loaded()
    }

    // By hand rather than by anchors, which Qt 6.4's compiled code cannot
    // set on an item made at run time.
    function fit() {
        if (!root.fillsHost || !root.item)
            return
        root.item.x = 0
        root.item.y = 0
        root.item.width = root.width
        root.item.height = root.height
    }

    onWidthChanged: root.fit()
    onHeightChanged: root.fit()
    onActiveChanged: root.rebuild()
    onComponentChanged: root.rebuild()
    Component.onCompleted: {
        root._completed = true
        root.rebuild()
    }
}
