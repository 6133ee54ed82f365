#include "ServiceRegistry.h"

#include "GoogleService.h"
#include "IMAPService.h"
#include "LinearService.h"
#include "LocalAppleService.h"
#include "MicrosoftService.h"
#include "NotionService.h"
#include "SlackService.h"
#include "TickTickService.h"
#include "TodoistService.h"

namespace ovra {

const QList<ServiceDescriptor>& ServiceRegistry::all()
{
    static const QList<ServiceDescriptor> services{
        GoogleService::descriptor(),  SlackService::descriptor(),     NotionService::descriptor(),
        LinearService::descriptor(),  MicrosoftService::outlook(),    MicrosoftService::teams(),
        IMAPService::descriptor(),    LocalAppleService::reminders(), LocalAppleService::calendar(),
        TodoistService::descriptor(), TickTickService::descriptor(),
    };
    return services;
}

const ServiceDescriptor* ServiceRegistry::find(const QString& id)
{
    for (const ServiceDescriptor& service : all()) {
        if (service.id == id)
            return &service;
    }
    return nullptr;
}

} // namespace ovra
