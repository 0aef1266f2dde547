import QtQuick
import Murmurscribe.Ui

Item {
    width: 120
    height: 40
    Text {
        id: title
        objectName: "shimmeringTitle"
        text: "Title"
        AITitleShimmer {
            objectName: "shimmer"
            target: title
        }
    }
}
