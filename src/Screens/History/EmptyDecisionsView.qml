import QtQuick
import Ovra

// Shown when the chosen kind of decision has no entries.
Column {
    id: root

    // The chosen filter's label: "All" or the kind.
    required property string filterName

    objectName: "emptyDecisions"
    topPadding: 48
    bottomPadding: 48
    spacing: 8

    SymbolIcon {
        anchors.horizontalCenter: parent.horizontalCenter
        name: "clock.arrow.circlepath"
        tint: Theme.tertiaryLabel
        size: 32
    }
    ThemedText {
        anchors.horizontalCenter: parent.horizontalCenter
        text: "No decisions yet"
        font.pixelSize: Theme.subheadline
        color: Theme.secondaryLabel
    }
    ThemedText {
        anchors.horizontalCenter: parent.horizontalCenter
        text: root.filterName === "All" ? "Items you mark Done or Ignore will appear here" : "No " + root.filterName.toLowerCase() + " items"
        font.pixelSize: Theme.caption
        color: Theme.tertiaryLabel
    }
}
