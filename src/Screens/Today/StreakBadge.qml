import QtQuick
import Ovra

// The day streak as a small capsule: a flame and the number of days.
Rectangle {
    id: root

    property int streakCount

    implicitWidth: row.implicitWidth + 16
    implicitHeight: 24
    radius: height / 2
    color: root.streakCount > 0 ? Theme.withAlpha(Theme.orange, 0.14) : Theme.separator

    Row {
        id: row

        anchors.centerIn: parent
        spacing: 4

        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "flame.fill"
            tint: root.streakCount > 0 ? Theme.orange : Theme.tertiaryLabel
            size: 13
        }
        ThemedText {
            objectName: "streakText"
            anchors.verticalCenter: parent.verticalCenter
            text: root.streakCount === 1 ? "1 day" : root.streakCount + " days"
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: root.streakCount > 0 ? Theme.orange : Theme.secondaryLabel
            wrapMode: Text.NoWrap
        }
    }
}
