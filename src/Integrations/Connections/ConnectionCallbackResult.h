#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <optional>

namespace ovra {

/// The outcome a connect's callback carries: in its URL's query, or in the items the claim of
/// its session key answers.
struct ConnectionCallbackResult
{
    /// "error" when the URL carries none.
    QString status = QStringLiteral("error");
    /// The connected item's id and name under the provider's own query keys.
    std::optional<QString> id;
    std::optional<QString> name;
    /// "reason" and "details".
    std::optional<QString> error;
    std::optional<QString> errorDetails;

    bool isSuccess() const { return status == QLatin1String("success"); }
    /// Reads the first item of each key; an item without a value counts as missing.
    static ConnectionCallbackResult fromUrl(const QUrl& url, const QString& idKey,
                                            const QString& nameKey);
    /// Reads the claim's callback items the same way; an item that is no text counts as
    /// missing.
    static ConnectionCallbackResult fromItems(const QJsonObject& items, const QString& idKey,
                                              const QString& nameKey);
};

} // namespace ovra
