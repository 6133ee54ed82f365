#pragma once

#include <QString>

namespace ovra {

/// The state of one item's AI summary request.
struct AISummaryStatus
{
    enum class Kind
    {
        /// A request runs; `partial` is the latest text the AI service reported.
        loading,
        /// Waiting for a request, or a retry was asked for.
        pending,
        /// The summary is held.
        completed,
        /// The last request brought no summary.
        failed,
    };

    Kind kind = Kind::pending;
    QString partial;

    static AISummaryStatus loading(const QString& partial = {}) { return {Kind::loading, partial}; }
    static AISummaryStatus pending() { return {Kind::pending, {}}; }
    static AISummaryStatus completed() { return {Kind::completed, {}}; }
    static AISummaryStatus failed() { return {Kind::failed, {}}; }

    /// "loading", "pending", "completed" or "failed".
    QString name() const;

    bool operator==(const AISummaryStatus&) const = default;
};

} // namespace ovra
