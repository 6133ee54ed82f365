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

// Single sources, for readers whose order differs or that must take a pair of keys from one
// place. Empty values and entries that are not strings count as missing everywhere.

/// The environment variable `key`.
std::optional<QString> environment(const QString& key);
/// The entry `key` of the JSON object in the config folder's `fileName`.
std::optional<QString> fileValue(const QString& fileName, const QString& key);

} // namespace Config
} // namespace ovra
