#include "CloudAccountMetadata.h"

#include "Json.h"

namespace ovra {
namespace {

struct Field
{
    const char* key;
    std::optional<QString> CloudAccountMetadata::*member;
};

const Field kFields[] = {
    {"scopes", &CloudAccountMetadata::scopes},
    {"hd", &CloudAccountMetadata::hostedDomain},
    {"team_domain", &CloudAccountMetadata::teamDomain},
    {"user_id", &CloudAccountMetadata::userId},
    {"user_name", &CloudAccountMetadata::userName},
    {"team_icon", &CloudAccountMetadata::teamIcon},
    {"local_account_id", &CloudAccountMetadata::localAccountId},
};

} // namespace

QJsonObject CloudAccountMetadata::toJson() const
{
    QJsonObject o;
    for (const Field& f : kFields)
        json::putOptional(o, QLatin1String(f.key), this->*f.member);
    return o;
}

CloudAccountMetadata CloudAccountMetadata::fromJson(const QJsonObject& object)
{
    CloudAccountMetadata m;
    for (const Field& f : kFields)
        m.*f.member = json::optionalString(object, QLatin1String(f.key));
    return m;
}

} // namespace ovra
