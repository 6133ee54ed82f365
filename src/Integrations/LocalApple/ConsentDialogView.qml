import QtQuick
import Ovra

// The sheet in which the user agrees to let Ovra read local data. It reports the choice only;
// the presenting screen closes it.
Rectangle {
    id: root

    required property var viewModel

    width: 420
    implicitHeight: content.implicitHeight + 60
    radius: 12
    color: Theme.controlBackground
    border.width: 1
    border.color: Theme.separator

    Shortcut {
        enabled: root.visible
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        onActivated: root.viewModel.consent()
    }
    Shortcut {
        enabled: root.visible
        sequence: "Ctrl+Escape"
        onActivated: root.viewModel.cancel()
    }

    Column {
        id: content

        x: 30
        y: 30
        width: root.width - 60
        spacing: 20

        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.viewModel.symbol
            size: 40
            tint: Qt.rgba(Theme.blue.r, Theme.blue.g, Theme.blue.b, 0.7)
        }
        ThemedText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.viewModel.title
            font.pixelSize: Theme.title2
            font.weight: Font.DemiBold
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: tag.text.length > 0
            width: tag.implicitWidth + 20
            height: tag.implicitHeight + 8
            radius: 6
            color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.1)

            Row {
                id: tag

                readonly property string text: root.viewModel.experimentalTag

                anchors.centerIn: parent
                spacing: 6

                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "flask"
                    tint: Theme.orange
                    size: Theme.caption
                }
                ThemedText {
                    text: tag.text
                    color: Theme.orange
                    font.pixelSize: Theme.caption
                    font.weight: Font.Medium
                }
            }
        }
        Rectangle {
            width: parent.width
            height: consentBlock.implicitHeight + 32
            radius: 10
            color: Qt.rgba(Theme.label.r, Theme.label.g, Theme.label.b, 0.03)

            Column {
                id: consentBlock

                x: 16
                y: 16
                width: parent.width - 32
                spacing: 12

                ThemedText {
                    text: root.viewModel.consentIntro
                    font.pixelSize: Theme.subheadline
                }
                Repeater {
                    model: root.viewModel.consentPoints

                    ConsentPoint {
                        id: consentPoint

                        required property string modelData

                        width: 328
                        text: consentPoint.modelData
                    }
                }
            }
        }
        Rectangle {
            width: parent.width
            height: guaranteeBlock.implicitHeight + 32
            radius: 10
            color: Qt.rgba(Theme.green.r, Theme.green.g, Theme.green.b, 0.05)

            Column {
                id: guaranteeBlock

                x: 16
                y: 16
                width: parent.width - 32
                spacing: 12

                ThemedText {
                    text: root.viewModel.guaranteeIntro
                    font.pixelSize: Theme.subheadline
                    font.weight: Font.Medium
                }
                Repeater {
                    model: root.viewModel.guaranteePoints

                    GuaranteePoint {
                        id: guaranteePoint

                        required property string modelData

                        width: 328
                        icon: "checkmark.shield"
                        text: guaranteePoint.modelData
                    }
                }
            }
        }
        ThemedText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            visible: text.length > 0
            wrapMode: Text.Wrap
            text: root.viewModel.footer
            color: Theme.tertiaryLabel
            font.pixelSize: Theme.caption
        }
        Row {
            id: buttons

            anchors.horizontalCenter: parent.horizontalCenter
            topPadding: 8
            spacing: 12

            ThemedButton {
                objectName: "consentCancel"
                anchors.verticalCenter: parent.verticalCenter
                anchors.verticalCenterOffset: buttons.topPadding / 2
                look: "plain"
                text: root.viewModel.cancelText
                textColor: Theme.secondaryLabel
                onClicked: root.viewModel.cancel()
            }
            ThemedButton {
                objectName: "consentEnable"
                anchors.verticalCenter: parent.verticalCenter
                anchors.verticalCenterOffset: buttons.topPadding / 2
                look: "prominent"
                text: root.viewModel.consentText
                onClicked: root.viewModel.consent()
            }
        }
    }
}
