#pragma once

#include <QString>

namespace ovra {

/// Where Ovra keeps its files; every folder is created on first use.
namespace AppPaths {

/// Application data (stores, JSON files): ~/.local/share/Ovra
QString dataDir();
/// Configuration (secrets.json, google.json): ~/.config/Ovra
QString configDir();
/// Files the user may want to see: ~/Documents/Ovra
QString documentsDir();
/// Disposable caches: ~/.cache/Ovra
QString cacheDir();

/// Full path of `name` inside dataDir().
QString dataFile(const QString& name);

/// Run once at every start: the data, config and cache folders are made the owner's alone
/// (whatever a copy, an older version or the user left them at), and every file or folder the
/// process creates from now on is too (umask 077).
void secureFolders();

/// Tests point every folder at `root` (empty restores the standard locations).
void setRootOverride(const QString& root);

} // namespace AppPaths
} // namespace ovra
