#pragma once

#include <QString>
#include <optional>

namespace ovra {

/// Configuration keys (SUPABASE_URL, OPENAI_API_KEY, ...): the environment first, then
/// secrets.json in the config folder. Never compiled in.
namespace Config {

std::optional<QString> value(const QString& key);
/// Same, with `fileName` (e.g. "google.json") consulted after secrets.json.
std::optional<QString> value(const QString& key, const QString& fileName);

} // namespace Config
} // namespace ovra
