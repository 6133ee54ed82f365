import QtQuick
import QtQuick.Window
import Ovra

// One symbol of the Icons table, square, in one colour.
Image {
    id: root

    property string name
    property color tint: Theme.label
    property int size: 16

    width: root.size
    height: root.size
    // Rendered at device pixels, so icons stay sharp on dense screens.
    source: Icons.source(root.name, root.tint, Math.ceil(root.size * Screen.devicePixelRatio))
    fillMode: Image.PreserveAspectFit
}
