#pragma once

#include <QString>

namespace ovra::server {

/// What Slack granted, as the app's token route answers it.
struct SlackGrant
{
    QString accessToken;
    QString tokenType;
    QString scope;
    QString teamId;
    QString teamName;
    QString userId;
};

} // namespace ovra::server
