import QtQuick
import Ovra

// The orange "Experimental" tag beside a feature's title.
Rectangle {
    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    radius: 4
    color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.12)

    ThemedText {
        id: label

        anchors.centerIn: parent
        text: qsTr("Experimental")
        color: Theme.orange
        font.pixelSize: 9
        font.weight: Font.DemiBold
    }
}
