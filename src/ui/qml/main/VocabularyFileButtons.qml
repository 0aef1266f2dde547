pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The import and export buttons of the vocabulary page: plain buttons of a
// symbol and a label in the secondary text colour.
Row {
    id: root
    required property VocabularyPageViewModel page
    spacing: 12

    component FileButton: T.Button {
        id: fileButton
        property string symbol
        padding: 2
        implicitWidth: fileButton.implicitContentWidth + 4
        implicitHeight: fileButton.implicitContentHeight + 4
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: fileButton.text
        Keys.onReturnPressed: fileButton.clicked()
        Keys.onEnterPressed: fileButton.clicked()
        opacity: fileButton.down ? 0.6 : 1
        contentItem: Row {
            spacing: 4
            MurmurSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: fileButton.symbol
                size: 12
                color: Design.colors.secondaryText
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: fileButton.text
                font.pixelSize: 12
                color: Design.colors.secondaryText
                Accessible.ignored: true
            }
        }
        FocusRing {
            target: fileButton
            cornerRadius: 4
            visible: fileButton.visualFocus
        }
    }
    FileButton {
        objectName: "vocabularyImportButton"
        symbol: "square.and.arrow.down"
        text: VocabularyTexts.importLabel
        onClicked: root.page.importVocabulary()
    }
    FileButton {
        objectName: "vocabularyExportButton"
        symbol: "square.and.arrow.up"
        text: VocabularyTexts.exportLabel
        onClicked: root.page.exportVocabulary()
    }
}
