#include "Error.h"

namespace ovra {

Error::Error(ErrorKind kind, const QString& message)
    : std::runtime_error(message.toStdString()), m_kind(kind)
{}

QString errorKindName(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::Network:
        return QStringLiteral("network");
    case ErrorKind::Timeout:
        return QStringLiteral("timeout");
    case ErrorKind::Auth:
        return QStringLiteral("auth");
    case ErrorKind::Decode:
        return QStringLiteral("decode");
    case ErrorKind::Storage:
        return QStringLiteral("storage");
    case ErrorKind::Invalid:
        return QStringLiteral("invalid");
    case ErrorKind::Cancelled:
        return QStringLiteral("cancelled");
    case ErrorKind::Internal:
        return QStringLiteral("internal");
    }
    return QStringLiteral("internal");
}

ErrorKind errorKindOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.errorKind();
    } catch (...) {
        return ErrorKind::Internal;
    }
}

QString describeError(const std::exception_ptr& error)
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("unknown exception");
    }
    return errorKindName(errorKindOf(error)) + QStringLiteral(": ") + text;
}

} // namespace ovra
