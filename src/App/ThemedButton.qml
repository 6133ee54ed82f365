import QtQuick
import QtQuick.Controls.Basic
import Ovra

// A push button in one of three looks: "prominent" (accent fill), "bordered" or "plain" (no
// chrome, for rows that act as buttons).
Button {
    id: root

    property string look: "bordered"
    property color textColor: root.look === "prominent" ? Theme.textOnAccent : Theme.label

    implicitHeight: root.look === "plain" ? implicitContentHeight : Theme.controlHeight
    leftPadding: root.look === "plain" ? 0 : 14
    rightPadding: root.look === "plain" ? 0 : 14
    topPadding: root.look === "plain" ? 0 : 4
    bottomPadding: root.look === "plain" ? 0 : 4
    font.family: Theme.fontFamily
    font.pixelSize: Theme.body
    opacity: root.enabled ? 1 : 0.45

    contentItem: ThemedText {
        text: root.text
        font: root.font
        color: root.textColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        wrapMode: Text.NoWrap
    }

    background: Rectangle {
        visible: root.look !== "plain"
        radius: Theme.controlRadius
        color: root.look === "prominent" ? (root.down ? Qt.darker(Theme.accent, 1.15) : Theme.accent) : (root.down ? Theme.separator : Theme.controlBackground)
        border.width: root.look === "prominent" ? 0 : 1
        border.color: Theme.border
    }
}
