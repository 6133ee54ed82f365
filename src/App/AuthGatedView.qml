import QtQuick
import Ovra

// The window's content, chosen by the sign-in gate, below the secret store's note when it has
// one. Each screen is built afresh when the gate shows it and discarded, with its model, when
// the gate moves on.
Item {
    id: root

    required property var app
    readonly property string route: root.app.gate.routeName

    function show() {
        switch (root.route) {
        case "signIn":
            screen.setSource("AuthScreen.qml", {
                "viewModel": root.app.newAuthViewModel()
            });
            break;
        case "onboarding":
            screen.setSource("MultiStepOnboardingView.qml", {
                "coordinator": root.app.newOnboardingCoordinator()
            });
            break;
        case "dashboard":
            screen.setSource("MainWindow.qml", {
                "model": root.app.newMainWindowModel(),
                "app": root.app,
                "updateManager": root.app.updateManager
            });
            break;
        default:
            screen.setSource("LoadingView.qml");
        }
    }

    onRouteChanged: root.show()
    Component.onCompleted: root.show()

    WindowNote {
        id: secretStore

        width: parent.width
        status: root.app.secretStore
    }
    WindowNote {
        id: backEnd

        anchors.top: secretStore.bottom
        width: parent.width
        status: root.app.backEnd
        prefix: "backEnd"
        symbol: "icloud.slash"
    }
    Loader {
        id: screen

        objectName: "gateScreen"
        anchors.top: backEnd.bottom
        anchors.bottom: parent.bottom
        width: parent.width
    }
}
