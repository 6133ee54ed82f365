import Ovra

// The preferences sheet of one Notion workspace: four filter switches saved at every change,
// a reset, and the workspace's disconnect behind a confirmation.
FilterPreferencesSheet {
    id: root

    heading: "Notion Preferences"
    accountName: root.viewModel.workspaceName
    disconnectText: "Disconnect Workspace"
    confirmMessage: "You can reconnect this workspace anytime."
    filters: [
        {
            "key": "showAssignedToMe",
            "title": "Assigned to me",
            "description": "Show tasks assigned to you"
        },
        {
            "key": "showUnassigned",
            "title": "Unassigned tasks",
            "description": "Show tasks with no assignee"
        },
        {
            "key": "showWithDueDate",
            "title": "Tasks with due dates",
            "description": "Show tasks that have a due date set"
        },
        {
            "key": "showCompleted",
            "title": "Include completed",
            "description": "Also show done/completed tasks"
        }
    ]
}
