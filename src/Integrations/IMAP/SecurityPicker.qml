import QtQuick
import Ovra

// The three transport securities side by side; `value` is the raw value ("ssl", "tls", "none").
Rectangle {
    id: root

    property string value

    signal picked(string choice)

    objectName: "securityPicker"
    implicitHeight: Theme.controlHeight
    radius: Theme.controlRadius
    color: Theme.controlBackground
    border.width: 1
    border.color: Theme.border

    Row {
        anchors.fill: parent
        anchors.margins: 2

        SegmentButton {
            width: parent.width / 3
            height: parent.height
            text: "SSL/TLS"
            selected: root.value === "ssl"
            onClicked: root.picked("ssl")
        }
        SegmentButton {
            width: parent.width / 3
            height: parent.height
            text: "STARTTLS"
            selected: root.value === "tls"
            onClicked: root.picked("tls")
        }
        SegmentButton {
            width: parent.width / 3
            height: parent.height
            text: "None"
            selected: root.value === "none"
            onClicked: root.picked("none")
        }
    }
}
