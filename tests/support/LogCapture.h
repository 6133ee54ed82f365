#pragma once

#include "Log.h"

#include <QStringList>

namespace ovra::test {

/// Collects every log line ("[Component] text") while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        log::setCaptureHook([this](const QString& line) { m_lines.append(line); });
    }
    ~LogCapture() { log::setCaptureHook(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QStringList& lines() const { return m_lines; }
    /// True when some line contains `fragment`.
    bool contains(const QString& fragment) const { return !m_lines.filter(fragment).isEmpty(); }

private:
    QStringList m_lines;
};

} // namespace ovra::test
