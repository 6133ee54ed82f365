#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace ovra {

/// One header of a Gmail message as the API reports it.
struct MessageHeader
{
    QString name;
    QString value;
};

/// The content of one part: `data` is its base64url text.
struct MessageBody
{
    qint64 size = 0;
    std::optional<QString> data;
};

/// One part of a message's MIME tree; nested to any depth.
struct GmailPartFull
{
    std::optional<QString> mimeType;
    std::optional<MessageBody> body;
    QList<GmailPartFull> parts;
};

/// The top of the tree: a part that also carries the message's headers.
struct GmailPayloadFull : GmailPartFull
{
    QList<MessageHeader> headers;
};

/// A message in the API's "full" format, decoded only.
struct GmailMessageFull
{
    QString id;
    QString threadId;
    GmailPayloadFull payload;

    /// Throws DecodeError when a required key is missing or a value has the wrong type.
    static GmailMessageFull fromJson(const QByteArray& body);
};

} // namespace ovra
