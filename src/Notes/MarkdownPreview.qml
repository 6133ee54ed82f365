import QtQuick
import Ovra

// A note's text with its inline Markdown drawn, cut to a number of lines: the note cards. The
// rich text comes from the view model, which escapes everything else and names no image, so
// nothing is loaded; a link opens only through the view model's link opener.
Text {
    id: root

    // The screen's NotesViewModel.
    required property var viewModel
    required property string richText

    color: Theme.label
    font.family: Theme.fontFamily
    text: root.richText
    textFormat: Text.RichText
    wrapMode: Text.WordWrap
    linkColor: Theme.accent
    onLinkActivated: link => root.viewModel.openLink(link)
}
