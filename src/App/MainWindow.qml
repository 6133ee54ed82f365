import QtQuick
import Ovra

// The dashboard: one destination screen at a time, the navigation menu in the top-left corner
// and, while start-up runs, the welcome overlay over everything.
Rectangle {
    id: root

    // The dashboard's MainWindowModel, for the life of this window.
    required property var model
    // The application's AppViews, which builds the screens' own models.
    required property var app
    // The application's UpdateManager, for the banner above the screen.
    required property var updateManager
    readonly property bool welcoming: root.model.appState.shouldShowWelcome
    // The screen of each destination that is built; the menu lists the others disabled.
    readonly property var screens: ({
            "Today": todayScreen,
            "Notes": notesScreen,
            "Evening Report": eveningScreen,
            "Upcoming": upcomingScreen,
            "History": historyScreen,
            "Settings": settingsScreen
        })

    color: Theme.windowBackground
    Component.onCompleted: {
        root.model.screens = Object.keys(root.screens);
        root.model.start();
    }

    Column {
        anchors.fill: parent

        UpdateBannerView {
            id: banner

            width: parent.width
            updateManager: root.updateManager
        }
        Loader {
            objectName: "destinationScreen"
            width: parent.width
            height: parent.height - banner.height
            opacity: root.welcoming ? 0 : 1
            sourceComponent: root.screens[root.model.currentDestination] ?? null
        }
    }

    NavMenuButton {
        objectName: "menuButton"
        x: 12
        y: 12
        visible: !root.welcoming
        onClicked: root.model.showingMenu = !root.model.showingMenu
    }

    // Catches a click anywhere outside the panel (the menu button included) and closes it.
    MouseArea {
        objectName: "menuCatchLayer"
        anchors.fill: parent
        visible: root.model.showingMenu && !root.welcoming
        onClicked: root.model.showingMenu = false
    }

    NavMenuPopover {
        objectName: "menuPanel"
        x: 12
        y: 44
        visible: root.model.showingMenu && !root.welcoming
        destinations: root.model.destinations
        available: Object.keys(root.screens)
        currentDestination: root.model.currentDestination
        canCheckForUpdates: root.app.updater.canCheckForUpdates
        onChosen: title => {
            root.model.currentDestination = title;
            root.model.showingMenu = false;
        }
        onCheckForUpdates: {
            root.model.showingMenu = false;
            root.app.updater.checkForUpdates();
        }
        onQuitRequested: Qt.quit()
    }

    WelcomeScreen {
        objectName: "welcomeScreen"
        anchors.fill: parent
        visible: opacity > 0
        opacity: root.welcoming ? 1 : 0
        userName: root.model.welcomeName()
        syncStatus: root.model.appState.syncStatus
        canSkip: root.model.appState.isSyncComplete
        greeting: root.model.appState.greeting(root.model.welcomeName())
        onSkip: root.model.skipWelcome()

        Behavior on opacity {
            NumberAnimation {
                duration: 500
            }
        }
    }

    Component {
        id: todayScreen

        TodayScreen {
            // qmllint disable unqualified
            viewModel: root.model.todayViewModel
            // qmllint enable unqualified
        }
    }

    // Built anew on every visit, each with a new model of its own.
    Component {
        id: upcomingScreen

        UpcomingScreen {
            // qmllint disable unqualified
            viewModel: root.app.newUpcomingViewModel()
            // qmllint enable unqualified
        }
    }

    Component {
        id: historyScreen

        HistoryScreen {
            // qmllint disable unqualified
            viewModel: root.app.newHistoryViewModel()
            // qmllint enable unqualified
        }
    }

    Component {
        id: settingsScreen

        SettingsView {
            // qmllint disable unqualified
            model: root.app.newSettingsScreenModel()
            // qmllint enable unqualified
        }
    }

    Component {
        id: eveningScreen

        EveningReportView {
            // qmllint disable unqualified
            viewModel: root.app.newEveningReportViewModel()
            // qmllint enable unqualified
        }
    }

    Component {
        id: notesScreen

        NotesScreen {
            id: notes

            // qmllint disable unqualified
            viewModel: root.app.newNotesViewModel(root.model.takeReminderToOpen())
            // qmllint enable unqualified

            // A reminder clicked while the screen is shown opens its note here.
            function openTappedReminder() {
                // qmllint disable unqualified
                notes.viewModel.openNoteOfReminder(root.model.takeReminderToOpen());
                // qmllint enable unqualified
            }

            // qmllint disable unqualified
            Component.onCompleted: root.model.reminderTapped.connect(notes, notes.openTappedReminder)
            // qmllint enable unqualified
        }
    }
}
