#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace ovra {

/// The first of "<base>.damaged-<stamp>", then "-2", "-3"... appended, that `taken` says is free.
QString damagedName(const QString& base, const QString& stamp,
                    const std::function<bool(const QString&)>& taken);

/// A free name beside `path` for keeping a damaged copy: "<path>.damaged-<UTC stamp>[-n]".
QString damagedCopyPath(const QString& path);

/// Moves a file that could not be read out of the way before a store writes over it, so the
/// data stays for inspection or repair. The new path, or nullopt when it could not be moved
/// (logged under `component`).
std::optional<QString> moveDamagedFileAside(const QString& path, const QString& component);

} // namespace ovra
