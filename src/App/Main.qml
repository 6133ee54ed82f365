import QtQuick
import QtQuick.Window
import Ovra

// The application's one window: the sign-in gate fills it; the consent dialog opens over it
// when a calendar or reminder list is first read.
Window {
    id: root

    // The application's gate, consent prompt and screen models (AppViews).
    required property var app

    width: 960
    height: 860
    minimumWidth: 800
    minimumHeight: 800
    visible: true
    title: "Ovra"
    color: Theme.windowBackground

    // "Check for Updates...": runs the updater's check while one may start.
    Shortcut {
        sequence: "Ctrl+U"
        enabled: root.app.updater.canCheckForUpdates
        onActivated: root.app.updater.checkForUpdates()
    }

    // The desktop's quit shortcut, on every screen. Spelled out: a platform without a desktop
    // theme (offscreen, a bare window manager) binds nothing to StandardKey.Quit. Application
    // wide, so an open modal dialog does not hold it back.
    Shortcut {
        sequence: "Ctrl+Q"
        // qmllint disable property type
        context: Qt.ApplicationShortcut
        // qmllint enable property type
        onActivated: Qt.quit()
    }

    AuthGatedView {
        anchors.fill: parent
        app: root.app
    }

    ConsentDialog {
        anchors.fill: parent
        visible: root.app.consent.isAsking
        viewModel: root.app.consent.dialog
    }
}
