#include "ErrorText.h"

#include "SupabaseError.h"

namespace ovra {

QString errorDescription(const std::exception& e)
{
    if (const auto* backend = dynamic_cast<const SupabaseError*>(&e))
        return backend->description();
    return QString::fromStdString(e.what());
}

QString loggableError(const std::exception& e)
{
    if (const auto* backend = dynamic_cast<const SupabaseError*>(&e))
        return backend->loggable();
    return SupabaseError::maskEmails(QString::fromStdString(e.what()));
}

} // namespace ovra
