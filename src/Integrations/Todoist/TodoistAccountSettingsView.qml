import Ovra

// The preferences sheet of one Todoist account: four filter switches saved at every change,
// a reset, and the account's disconnect behind a confirmation.
FilterPreferencesSheet {
    id: root

    heading: "Todoist Preferences"
    accountName: root.viewModel.accountName
    disconnectText: "Disconnect Account"
    confirmMessage: "You can reconnect this account anytime."
    castsShadow: true
    filters: [
        {
            "key": "showDueToday",
            "title": "Due today / overdue",
            "description": "Show tasks due today or past due"
        },
        {
            "key": "showHighPriority",
            "title": "High priority (P1/P2)",
            "description": "Show urgent and high priority tasks"
        },
        {
            "key": "showAllTasks",
            "title": "All active tasks",
            "description": "Include tasks without due dates or priority"
        },
        {
            "key": "showCompleted",
            "title": "Include completed",
            "description": "Also show completed tasks"
        }
    ]
}
