import QtQuick.Layouts
import Ovra

// A small caption above the control placed inside it.
ColumnLayout {
    id: root

    required property string caption

    spacing: 4

    ThemedText {
        text: root.caption
        font.pixelSize: Theme.caption
        color: Theme.secondaryLabel
    }
}
