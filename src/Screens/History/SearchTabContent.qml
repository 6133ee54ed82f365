pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Ovra

// The search field and, under it, the prompt, the no-results line or the results. Every change
// of the text searches at once; the field starts empty each time the tab is shown.
Column {
    id: root

    required property var viewModel
    property alias searchText: field.text

    spacing: 16
    Component.onCompleted: root.viewModel.prepareSearch()

    Rectangle {
        width: parent.width
        height: 24 + field.implicitHeight
        radius: 8
        color: Theme.withAlpha(Theme.label, 0.04)

        SymbolIcon {
            id: glass

            x: 12
            anchors.verticalCenter: parent.verticalCenter
            name: "magnifyingglass"
            tint: Theme.tertiaryLabel
            size: 14
        }
        TextField {
            id: field

            objectName: "searchField"
            anchors.left: glass.right
            anchors.leftMargin: 8
            anchors.right: clear.visible ? clear.left : parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: 0
            rightPadding: 0
            topPadding: 0
            bottomPadding: 0
            placeholderText: "Search signals..."
            placeholderTextColor: Theme.tertiaryLabel
            font.family: Theme.fontFamily
            font.pixelSize: Theme.subheadline
            color: Theme.label
            selectionColor: Theme.accent
            selectedTextColor: Theme.textOnAccent
            selectByMouse: true
            background: null
            onTextChanged: root.viewModel.searchFor(field.text)
        }
        ThemedButton {
            id: clear

            objectName: "clearSearchButton"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            visible: field.text.length > 0
            look: "plain"
            contentItem: SymbolIcon {
                name: "xmark.circle.fill"
                tint: Theme.tertiaryLabel
                size: 14
            }
            onClicked: field.text = ""
        }
    }
    SearchEmptyPrompt {
        width: parent.width
        visible: field.text.length === 0
    }
    SearchNoResults {
        width: parent.width
        visible: field.text.length > 0 && root.viewModel.searchResults.length === 0
        query: field.text
    }
    Column {
        id: results

        objectName: "searchResults"
        width: parent.width
        spacing: 8
        bottomPadding: 32
        visible: field.text.length > 0 && root.viewModel.searchResults.length > 0

        Repeater {
            model: root.viewModel.searchResults

            SearchResultRow {
                id: found

                required property var modelData

                width: results.width
                result: found.modelData
                onOpen: root.viewModel.openResult(found.modelData.resultId)
            }
        }
    }
}
