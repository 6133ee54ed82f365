#pragma once

#include <QLoggingCategory>
#include <QString>
#include <functional>

namespace ovra {

/// Logging: "[Component] text" lines on standard output plus the "com.ovra.<Component>"
/// category. Lines are written as given: redact personal values before building them.
namespace log {

/// Diagnostic detail; the category's debug level decides whether Qt's handler shows it.
void debug(const QString& component, const QString& text);
void info(const QString& component, const QString& text);
void warning(const QString& component, const QString& text);
void error(const QString& component, const QString& text);

/// The logging category "com.ovra.<component>" (created once, kept for the process).
const QLoggingCategory& category(const QString& component);

/// Tests install a hook that receives every line ("[Component] text"); nullptr removes it.
/// While a hook is installed lines still go to standard output.
void setCaptureHook(std::function<void(const QString& line)> hook);

} // namespace log

/// Redaction of secrets and personal values in log lines.
namespace redact {

/// A secret (token, password, code, key): only its length shows, "<redacted 32 chars>".
QString secret(const QString& value);
/// Personal text (title, subject, body, name): a short stable fingerprint, "<text#1a2b3c4d>".
QString text(const QString& value);
/// An e-mail address: first character and domain kept, "j***@example.com".
QString email(const QString& value);

} // namespace redact
} // namespace ovra
