import QtQuick
import Ovra

// The streak badge: "Streak:" and seven dots, lit from the left, one per streak day.
Row {
    id: root

    // The streak to draw; values outside 0...7 light none or all of the dots.
    property int streakCount: 0
    readonly property int litDots: Math.max(0, Math.min(7, streakCount))

    spacing: 10

    ThemedText {
        anchors.verticalCenter: parent.verticalCenter
        text: qsTr("Streak:")
        color: Theme.secondaryLabel
        font.pixelSize: Theme.body
        wrapMode: Text.NoWrap
    }

    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 5

        Repeater {
            model: Array.from({
                    "length": 7
                }, (_, i) => i < root.litDots)

            Item {
                id: dot

                required property int index
                required property bool modelData
                readonly property bool lit: modelData

                width: 10
                height: 10
                objectName: lit ? "litDot" : "unlitDot"

                // A soft green glow around a lit dot, kept inside the gap to the next dot.
                Rectangle {
                    visible: dot.lit
                    anchors.centerIn: parent
                    width: 14
                    height: 14
                    radius: width / 2
                    color: Qt.rgba(Theme.green.r, Theme.green.g, Theme.green.b, 0.35)
                }

                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: dot.lit ? Theme.green
                                   : Qt.rgba(Theme.tertiaryLabel.r, Theme.tertiaryLabel.g, Theme.tertiaryLabel.b,
                                             Theme.tertiaryLabel.a * 0.3)
                }
            }
        }
    }
}
