import QtQuick
import Ovra

// How a provider is drawn, from the look the accounts model gives for it: symbol and colour
// for rows and plain tiles, the logo for tiles that have one.
QtObject {
    id: root

    // {symbol, tint, logo}; tint names a Theme colour.
    required property var look

    readonly property string symbol: root.look?.symbol ?? ""
    readonly property color color: Theme[root.look?.tint ?? ""] ?? Theme.secondaryLabel
    // Drawn in the label colour itself, so its backdrop is a touch lighter.
    readonly property bool isLabelTinted: root.look?.tint === "label"
    readonly property string logo: (root.look?.logo ?? "") === "" ? "" : "qrc:/Ovra/logos/" + root.look.logo + ".svg"
}
