import QtQuick
import QtQuick.Controls.Basic
import Ovra

// The strip above the main window's content while a newer version is available: what it is,
// a dismiss button and "View Release", which opens the feed's page of it. Slides in from the top and fades; renders nothing
// while no update is available.
Item {
    id: root

    required property var updateManager
    readonly property bool shown: root.updateManager.updateAvailable

    implicitHeight: root.shown ? banner.height + 8 : 0
    clip: true
    visible: root.shown || slide.running

    Behavior on implicitHeight {
        SpringAnimation {
            spring: 4
            damping: 0.4
        }
    }

    Rectangle {
        id: banner

        objectName: "updateBanner"
        x: 16
        y: root.shown ? 8 : -banner.height
        width: root.width - 32
        height: row.implicitHeight + 20
        radius: Theme.radius
        opacity: root.shown ? 1 : 0
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop {
                position: 0
                color: Theme.accent
            }
            GradientStop {
                position: 1
                color: Theme.withAlpha(Theme.accent, 0.85)
            }
        }

        Behavior on y {
            SpringAnimation {
                id: slide

                spring: 4
                damping: 0.4
            }
        }
        Behavior on opacity {
            NumberAnimation {
                duration: 300
            }
        }

        Row {
            id: row

            x: 16
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 32
            spacing: 12

            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "arrow.down.circle.fill"
                tint: "white"
                size: 16
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: row.width - 16 - dismiss.width - (release.visible ? release.width + row.spacing : 0) - 2 * row.spacing
                spacing: 2

                ThemedText {
                    objectName: "updateTitle"
                    width: parent.width
                    text: "Update Available"
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: "white"
                    elide: Text.ElideRight
                    wrapMode: Text.NoWrap
                }
                ThemedText {
                    objectName: "updateMessage"
                    width: parent.width
                    text: root.updateManager.message
                    font.pixelSize: 11
                    color: Qt.rgba(1, 1, 1, 0.8)
                    elide: Text.ElideRight
                    wrapMode: Text.NoWrap
                }
            }
            ThemedButton {
                id: dismiss

                objectName: "dismissUpdateButton"
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                look: "plain"
                Accessible.name: "Remind me later"
                ToolTip.visible: dismiss.hovered
                ToolTip.text: "Remind me later"
                contentItem: Item {
                    SymbolIcon {
                        anchors.centerIn: parent
                        name: "xmark"
                        tint: Qt.rgba(1, 1, 1, 0.7)
                        size: 10
                    }
                }
                onClicked: root.updateManager.dismissUpdate()
            }
            ThemedButton {
                id: release

                objectName: "openReleaseButton"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.updateManager.hasReleasePage
                look: "plain"
                leftPadding: 12
                rightPadding: 12
                topPadding: 6
                bottomPadding: 6
                // Nothing installs itself here: the feed's page offers this system's package.
                text: "View Release"
                contentItem: Row {
                    spacing: 4

                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "arrow.up.right"
                        tint: Theme.accent
                        size: 11
                    }
                    ThemedText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: release.text
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: Theme.accent
                        wrapMode: Text.NoWrap
                    }
                }
                background: Rectangle {
                    radius: height / 2
                    color: "white"
                    opacity: release.down ? 0.85 : 1
                }
                onClicked: root.updateManager.openReleasePage()
            }
        }
    }
}
