#pragma once

#include "SlackWorkspace.h"

#include <QJsonObject>

/// The JSON form of the workspace records in the Slack store: field names as keys, absent
/// optionals left out, dates as seconds since 2001, UUIDs upper-case, enumerations by name.
namespace ovra::slackJson {

QJsonObject toJson(const SlackWorkspace& workspace);
/// Throws DecodeError when a required key is missing or of the wrong type.
SlackWorkspace workspaceFromJson(const QJsonObject& o);

QJsonObject toJson(const SlackWorkspaceTokens& tokens);
/// Throws DecodeError.
SlackWorkspaceTokens tokensFromJson(const QJsonObject& o);

/// "ok", "needsReauth", "error", "disabled".
QString statusName(SlackWorkspace::WorkspaceStatus status);

} // namespace ovra::slackJson
