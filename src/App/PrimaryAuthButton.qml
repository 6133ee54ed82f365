import QtQuick
import QtQuick.Controls.Basic
import Ovra

// The card's full-width button: accent while the form is valid, grey otherwise; a small
// spinner before the title while a request runs, and no second click meanwhile.
Button {
    id: root

    property bool loading
    property bool valid

    enabled: root.valid && !root.loading
    implicitHeight: 34
    font.family: Theme.fontFamily
    font.pixelSize: Theme.body
    font.weight: Font.DemiBold

    contentItem: Item {
        implicitHeight: 20

        Row {
            anchors.centerIn: parent
            spacing: 6

            ProgressRing {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.loading
                width: 16 * 0.7
                height: 16 * 0.7
                running: root.loading
                color: Theme.textOnAccent
                lineWidth: 2
            }
            ThemedText {
                anchors.verticalCenter: parent.verticalCenter
                text: root.text
                font: root.font
                color: Theme.textOnAccent
                wrapMode: Text.NoWrap
            }
        }
    }

    background: Rectangle {
        radius: Theme.radius
        color: root.valid ? (root.down ? Qt.darker(Theme.accent, 1.15) : Theme.accent) : Theme.withAlpha(Theme.secondaryLabel, 0.3)
    }
}
