#pragma once

#include <QByteArray>
#include <QString>

namespace ovra::server {

/// The server's signing secret kept in a file readable by its owner only.
namespace SecretFile {

/// Reads the secret at `path`, or creates one from random bytes when the file is missing.
/// Empty when the file can be neither read nor written.
QByteArray loadOrCreate(const QString& path);

} // namespace SecretFile
} // namespace ovra::server
