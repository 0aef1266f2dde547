pragma ComponentBehavior: Bound
import QtQuick

// Holds one instance of `component` while `active`: a Loader for the
// components of files with bound component behaviour. Qt 6.4's Loader makes
// its item in a context of its own, which such a component refuses ("Cannot
// instantiate bound component outside its creation context"); createObject
// keeps the context the component was written in.
//
// Or it holds an instance of the file at `source`, compiled when the first
// one is made: the types that file uses load only then, where a component
// written inline has all of its types loaded with the file around it. A page
// the window does not show at once is held so, and costs its window's start
// nothing. Such an instance starts with the values of the functions of
// `initialProperties` and `boundProperties` by name (the required properties
// among them), called as it is made; each of `boundProperties` then keeps
// following its function as a binding written on it would.
Item {
    id: root
    property Component component
    property url source
    property var initialProperties: ({})
    property var boundProperties: ({})
    property bool active: true
    // The item fills the host; otherwise the host takes the item's size.
    property bool fillsHost: true
    property Item item: null
    property bool _completed: false
    property Component _sourceComponent: null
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
        if (!root.active)
            return
        const fromSource = root.source.toString().length > 0
        if (!fromSource && !root.component)
            return
        const made = fromSource ? root.makeFromSource() : root.component.createObject(root) as Item
        if (!made)
            return
        root.item = made
        root.fit()
        root.loaded()
    }

    function makeFromSource(): Item {
        if (!root._sourceComponent)
            root._sourceComponent = Qt.createComponent(root.source)
        if (root._sourceComponent.status !== Component.Ready) {
            console.warn("ComponentHost: cannot make", root.source, root._sourceComponent.errorString())
            return null
        }
        const properties = {}
        for (const given of [root.initialProperties, root.boundProperties]) {
            for (const name in given)
                properties[name] = given[name]()
        }
        const made = root._sourceComponent.createObject(root, properties) as Item
        if (!made)
            return null
        for (const name in root.boundProperties)
            made[name] = Qt.binding(root.boundProperties[name])
        return made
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
    onSourceChanged: {
        root._sourceComponent = null
        root.rebuild()
    }
    Component.onCompleted: {
        root._completed = true
        root.rebuild()
    }
}
