#pragma once

#include <QString>

namespace ovra::server {

/// The port a server listened on last time, kept in a file so that its address (and the links
/// it mailed) outlive a restart.
namespace PortFile {

/// The port kept at `path`; 0 when there is none.
quint16 read(const QString& path);
/// Keeps `port` at `path`; false when the file cannot be written.
bool write(const QString& path, quint16 port);

} // namespace PortFile
} // namespace ovra::server
