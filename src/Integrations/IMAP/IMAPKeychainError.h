#pragma once

#include "Error.h"

#include <QString>
#include <exception>
#include <string>

namespace ovra {

/// Failures of the IMAP password store, with their user texts.
class IMAPKeychainError : public Error
{
public:
    enum class Kind
    {
        saveFailed,
        loadFailed,
        notFound,
        encodingFailed,
        decodingFailed,
    };

    /// `status` is the store's result code; -1 when the secret service only gave a message.
    static IMAPKeychainError saveFailed(int status) { return {Kind::saveFailed, status}; }
    static IMAPKeychainError loadFailed(int status) { return {Kind::loadFailed, status}; }
    static IMAPKeychainError notFound() { return {Kind::notFound, 0}; }
    static IMAPKeychainError encodingFailed() { return {Kind::encodingFailed, 0}; }
    static IMAPKeychainError decodingFailed() { return {Kind::decodingFailed, 0}; }

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    QString errorDescription() const;

private:
    IMAPKeychainError(Kind kind, int status);
    Kind m_kind;
    int m_status;
};

} // namespace ovra
