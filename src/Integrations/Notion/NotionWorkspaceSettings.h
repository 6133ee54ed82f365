#pragma once

#include <QByteArray>
#include <optional>

namespace ovra {

/// The four filter switches of one workspace: which pages become items.
struct NotionWorkspaceSettings
{
    bool showAssignedToMe = true;
    bool showUnassigned = false;
    bool showWithDueDate = true;
    bool showCompleted = false;

    /// All four keys, always.
    QByteArray toJson() const;
    /// None unless all four keys hold booleans (other keys are ignored).
    static std::optional<NotionWorkspaceSettings> fromJson(const QByteArray& data);

    friend bool operator==(const NotionWorkspaceSettings&,
                           const NotionWorkspaceSettings&) = default;
};

} // namespace ovra
