#include "ConsentDialogViewModel.h"

namespace ovra {

ConsentDialogViewModel::ConsentDialogViewModel(QObject* parent) : QObject(parent) {}

void ConsentDialogViewModel::setSubject(Subject subject)
{
    if (m_subject == subject)
        return;
    m_subject = subject;
    Q_EMIT subjectChanged();
}

QString ConsentDialogViewModel::symbol() const
{
    switch (m_subject) {
    case Subject::Messages:
        return QStringLiteral("message.badge.filled.fill");
    case Subject::Calendars:
        return QStringLiteral("calendar");
    case Subject::Reminders:
        return QStringLiteral("checklist");
    case Subject::Mail:
        return QStringLiteral("envelope.badge.fill");
    case Subject::Contacts:
        return QStringLiteral("person.crop.circle");
    }
    return {};
}

QString ConsentDialogViewModel::title() const
{
    switch (m_subject) {
    case Subject::Messages:
        return tr("Enable Messages on this computer");
    case Subject::Calendars:
        return tr("Allow Calendar Access");
    case Subject::Reminders:
        return tr("Allow Reminders Access");
    case Subject::Mail:
        return tr("Enable Mail on this computer");
    case Subject::Contacts:
        return tr("Allow Contacts Access");
    }
    return {};
}

QString ConsentDialogViewModel::experimentalTag() const
{
    return m_subject == Subject::Messages || m_subject == Subject::Mail ? tr("Experimental Feature")
                                                                        : QString();
}

QString ConsentDialogViewModel::consentIntro() const
{
    return m_subject == Subject::Messages || m_subject == Subject::Mail
               ? tr("By enabling this feature, OVRA will:")
               : tr("By allowing access, OVRA will:");
}

QStringList ConsentDialogViewModel::consentPoints() const
{
    switch (m_subject) {
    case Subject::Messages:
        return {tr("Read your local Messages database"), tr("Index message text for search"),
                tr("Store an encrypted copy on your device")};
    case Subject::Calendars:
        return {tr("Read the calendars on this computer"), tr("Show upcoming events in Today"),
                tr("Keep a copy of upcoming events on this computer")};
    case Subject::Reminders:
        return {tr("Read the reminder lists on this computer"),
                tr("Show due and overdue reminders in Today"),
                tr("Mark a reminder completed when you do so in Today")};
    case Subject::Mail:
        return {tr("Read your local Mail database"),
                tr("Track unread and flagged emails in your Inbox"),
                tr("Surface actionable emails in your Today view")};
    case Subject::Contacts:
        return {tr("Read the address book on this computer (vCard files)"),
                tr("Show senders' names instead of phone numbers and email addresses")};
    }
    return {};
}

QString ConsentDialogViewModel::guaranteeIntro() const
{
    return tr("Privacy guarantees:");
}

QStringList ConsentDialogViewModel::guaranteePoints() const
{
    switch (m_subject) {
    case Subject::Messages:
        return {aiFeaturesOn() ? tr("Message details are sent only to the AI service you set "
                                    "up, for summaries and briefs")
                               : tr("No data ever leaves your device"),
                tr("Read-only \u2014 cannot send or modify messages"),
                tr("You can delete all data at any time")};
    case Subject::Mail:
        return {aiFeaturesOn() ? tr("Email details are sent only to the AI service you set up, "
                                    "for summaries and briefs")
                               : tr("No data ever leaves your device"),
                tr("Read-only - cannot send or modify emails"),
                tr("Only reads subject and sender, not email body"),
                tr("You can delete all data at any time")};
    case Subject::Calendars:
        return {tr("Read-only \u2014 cannot add, change or delete events"),
                tr("Event details are sent only to the AI service you set up, for summaries and "
                   "briefs")};
    case Subject::Contacts:
        return {tr("Read-only \u2014 cannot add, change or delete contacts"),
                tr("Only names are used, and only beside the messages they belong to")};
    case Subject::Reminders:
        return {tr("Changes nothing but the reminders you mark completed"),
                tr("Reminder details are sent only to the AI service you set up, for summaries "
                   "and briefs")};
    }
    return {};
}

QString ConsentDialogViewModel::footer() const
{
    if (m_subject == Subject::Mail)
        return tr("This feature may break with future updates. If the Mail database format "
                  "changes, OVRA will automatically disable this feature.");
    if (m_subject != Subject::Messages)
        return {};
    return tr("This feature may break with future updates. If the Messages database format "
              "changes, OVRA will automatically disable this feature.");
}

QString ConsentDialogViewModel::cancelText() const
{
    return m_subject == Subject::Messages || m_subject == Subject::Mail ? tr("Cancel")
                                                                        : tr("Don't Allow");
}

QString ConsentDialogViewModel::consentText() const
{
    return m_subject == Subject::Messages || m_subject == Subject::Mail ? tr("I Understand, Enable")
                                                                        : tr("Allow");
}

void ConsentDialogViewModel::consent()
{
    Q_EMIT consented();
}

void ConsentDialogViewModel::cancel()
{
    Q_EMIT cancelled();
}

} // namespace ovra
