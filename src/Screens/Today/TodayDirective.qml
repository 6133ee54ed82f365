import QtQuick
import Ovra

// The brief above the list: "Loading..." while an AI brief is written, else the brief text.
Column {
    id: root

    property string briefText
    property bool isLoading

    spacing: 12

    ThemedText {
        objectName: "directiveLoading"
        text: "Loading..."
        font.pixelSize: 13
        color: Theme.secondaryLabel
        visible: root.isLoading
    }
    ThemedText {
        objectName: "directiveText"
        width: Math.min(520, root.width)
        text: root.briefText
        font.pixelSize: 14
        color: Theme.withAlpha(Theme.label, Theme.label.a * 0.85)
        lineHeight: 1.3
        visible: !root.isLoading && root.briefText.length > 0
    }
}
