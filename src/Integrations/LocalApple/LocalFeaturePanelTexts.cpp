#include "LocalFeaturePanelViewModel.h"

namespace ovra {

LocalFeaturePanelViewModel::Texts LocalFeaturePanelViewModel::messagesTexts()
{
    return {QStringLiteral("messagesPanel"),
            ConsentDialogViewModel::Subject::Messages,
            tr("Messages on this computer"),
            tr("Search your local messages"),
            QStringLiteral("message"),
            QStringLiteral("Messages"),
            {tr("Reads your local Messages database only"), tr("No data leaves your device"),
             tr("Stored encrypted on disk"),
             tr("Read-only \u2014 never sends or modifies messages")},
            tr("Details go only to the AI service you set up"),
            tr("Path to the Messages database (chat.db)"),
            tr("Messages indexed"),
            tr("%1 messages stored locally"),
            tr("Delete local message data"),
            tr("Delete Message Data"),
            tr("This will delete all locally indexed message data. This cannot be undone.")};
}

LocalFeaturePanelViewModel::Texts LocalFeaturePanelViewModel::mailTexts()
{
    return {QStringLiteral("mailPanel"),
            ConsentDialogViewModel::Subject::Mail,
            tr("Mail on this computer"),
            tr("Surface important emails from the mail on this computer"),
            QStringLiteral("envelope.fill"),
            QStringLiteral("Mail"),
            {tr("Reads your local Mail database only"), tr("No data leaves your device"),
             tr("Subject and sender only - no email body"),
             tr("Read-only - never sends or modifies emails")},
            tr("Details go only to the AI service you set up"),
            tr("Path to the Mail database (Envelope Index)"),
            tr("Actionable emails"),
            tr("%1 emails being tracked"),
            tr("Delete local mail data"),
            tr("Delete Mail Data"),
            tr("This will delete all locally cached mail data. This cannot be undone.")};
}

} // namespace ovra
