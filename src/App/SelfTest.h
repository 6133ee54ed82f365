#pragma once

namespace ovra {

/// `ovra --self-test`: builds the application over fakes in a temporary folder, loads every
/// view of the QML module and the window, and reports whether any failed. Exit code 0 on
/// success.
int runSelfTest();

} // namespace ovra
