#pragma once

#include <QString>
#include <optional>

namespace ovra {

class UserDefaults;

/// The last evening reflection the AI wrote, with the day and the number of completed items it
/// was written for. GUI thread only.
class ReflectionCache
{
public:
    static inline const QString kReflectionKey = QStringLiteral("ovra.evening.reflection.cache");
    static inline const QString kCountKey = QStringLiteral("ovra.evening.reflection.count");
    static inline const QString kDateKey = QStringLiteral("ovra.evening.reflection.date");

    explicit ReflectionCache(UserDefaults& defaults);

    /// The stored text when it was written on `day` ("yyyy-MM-dd") for `count` items and is
    /// not empty.
    std::optional<QString> reflection(const QString& day, qint64 count) const;
    void store(const QString& text, qint64 count, const QString& day);
    /// Removes every entry.
    void clear();

private:
    UserDefaults& m_defaults;
};

} // namespace ovra
