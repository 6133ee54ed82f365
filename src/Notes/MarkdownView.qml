import QtQuick
import Ovra

// A note's text with its inline Markdown drawn, which the user can select and copy: the
// editor's preview. The rich text comes from the view model, which escapes everything else and
// names no image, so nothing is loaded; a link opens only through the view model's link opener.
TextEdit {
    id: root

    // The screen's NotesViewModel.
    required property var viewModel
    required property string richText

    color: Theme.label
    selectionColor: Theme.withAlpha(Theme.accent, 0.3)
    selectedTextColor: Theme.label
    font.family: Theme.fontFamily
    text: root.richText
    textFormat: TextEdit.RichText
    wrapMode: TextEdit.Wrap
    readOnly: true
    selectByMouse: true
    persistentSelection: true
    onLinkActivated: link => root.viewModel.openLink(link)
}
