import QtQuick
import QtQuick.Layouts
import Ovra

// The credentials step's card: provider symbol on a tinted tile, the address and the provider.
Rectangle {
    id: root

    required property string email
    required property string providerName
    required property string iconName

    implicitHeight: row.implicitHeight + 2 * Theme.spacing
    radius: Theme.radius
    color: Theme.controlBackground

    RowLayout {
        id: row

        anchors.fill: parent
        anchors.margins: Theme.spacing
        spacing: 12

        Rectangle {
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            radius: Theme.radius
            color: Theme.withAlpha(Theme.accent, 0.1)

            SymbolIcon {
                anchors.centerIn: parent
                name: root.iconName
                tint: Theme.accent
                size: Theme.title2 + 3
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            ThemedText {
                Layout.fillWidth: true
                text: root.email
                font.pixelSize: Theme.headline
                font.weight: Font.DemiBold
                elide: Text.ElideMiddle
                wrapMode: Text.NoWrap
            }
            ThemedText {
                text: root.providerName
                font.pixelSize: Theme.subheadline
                color: Theme.secondaryLabel
            }
        }
    }
}
