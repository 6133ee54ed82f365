import QtQuick
import Ovra

// Text in the app's font and label colour; plain text, so outside strings never render markup.
Text {
    id: root

    color: Theme.label
    font.family: Theme.fontFamily
    font.pixelSize: Theme.body
    textFormat: Text.PlainText
    wrapMode: Text.WordWrap
}
