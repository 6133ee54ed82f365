import QtQuick
import Ovra

// Asks before an account is removed; `confirmed` leaves the account's row id in `accountId`.
ConfirmationDialog {
    id: root

    property string accountId
    property string accountName

    function ask(accountId: string, accountName: string) {
        root.accountId = accountId;
        root.accountName = accountName;
        root.open();
    }

    title: "Remove Account?"
    message: root.accountName + " will be disconnected and no longer synced."
    confirmText: "Remove"
    questionName: "removeAccountDialog"
    cancelName: "cancelRemoveButton"
    confirmName: "confirmRemoveButton"
}
