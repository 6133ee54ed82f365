import QtQuick
import QtQuick.Controls.Basic
import Ovra

// The IMAP connection wizard as a sheet, open while the accounts model asks for it; closing
// it in any way tells the model, and a mailbox it added reloads the list.
Popup {
    id: root

    // The AccountsViewModel that asks for the wizard.
    required property var accountsViewModel
    readonly property bool wanted: root.accountsViewModel.showIMAPConnectionSheet

    onWantedChanged: root.wanted ? root.open() : root.close()
    modal: true
    x: (parent.width - width) / 2
    y: (parent.height - height) / 2
    width: 500
    height: 550
    padding: 1
    closePolicy: Popup.CloseOnEscape
    background: Rectangle {
        color: Theme.windowBackground
        border.width: 1
        border.color: Theme.border
    }
    // A new wizard, with its own state, each time the sheet opens.
    onAboutToShow: wizard.setSource("IMAPConnectionView.qml", {
            "viewModel": root.accountsViewModel.newIMAPConnectionViewModel()
        })
    onClosed: {
        wizard.source = "";
        root.accountsViewModel.showIMAPConnectionSheet = false;
    }

    Loader {
        id: wizard

        objectName: "imapSheet"
        // The wizard keeps its own frame, centred in the sheet.
        anchors.centerIn: parent
        onLoaded: {
            const view = wizard.item as IMAPConnectionView;
            view.completed.connect(root.accountsViewModel.loadConnectedAccounts);
            view.dismissed.connect(root.close);
        }
    }
}
