#include "RequestHead.h"

#include <QList>
#include <algorithm>

namespace ovra::server {

namespace {
/// The HTTP layer drops every header of a head with more than this, its length among them.
constexpr int kMaxHeaderFields = 100;
/// Later Qt header parsers drop every header of a head with a longer field line; refused
/// whichever Qt the server runs on, so the guard stays in step with each.
constexpr qsizetype kMaxFieldLineBytes = 8 * 1024;

/// A field name is a token (RFC 9110, 5.1 and 5.6.2); the HTTP layer drops every header of a
/// head with any other.
bool token(const QByteArray& name)
{
    static constexpr QByteArrayView kSymbols("!#$%&'*+-.^_`|~");
    const auto tchar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               kSymbols.contains(c);
    };
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), tchar);
}

std::optional<qint64> decimal(const QByteArray& text)
{
    // Digits alone (RFC 9110, 8.6), few enough that they cannot overflow.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    for (const char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    return text.toLongLong();
}

/// True for HTTP/1.1 and later, whose connections persist unless a request closes them, and
/// whose clients take chunked bodies.
bool persistentByDefault(const QByteArray& requestLine)
{
    const QByteArray line = requestLine.trimmed();
    const QByteArray version = line.mid(line.lastIndexOf(' ') + 1);
    if (!version.startsWith("HTTP/"))
        return false;
    const QList<QByteArray> digits = version.mid(5).split('.');
    const int major = digits.value(0).toInt();
    return major > 1 || (major == 1 && digits.value(1).toInt() >= 1);
}

RequestHead refused(const char* status, const char* message)
{
    RequestHead head;
    head.refusal = RequestHead::Refusal{status, QString::fromLatin1(message)};
    return head;
}
} // namespace

RequestHead RequestHead::read(const QByteArray& text, qint64 maxBodyBytes)
{
    RequestHead head;
    std::optional<qint64> length;
    bool connectionUpgrade = false;
    bool close = false;
    bool keepAlive = false;
    std::optional<QByteArray> upgrade;
    int fields = 0;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // The HTTP layer joins a folded line onto the header before it, a line without a colon
        // onto the name after it, and takes a name as it stands. A length or an upgrade only the
        // guard saw would put it out of step with where requests begin (RFC 9112, 5.1 and 5.2).
        if (lines[i].startsWith(' ') || lines[i].startsWith('\t'))
            return refused("400 Bad Request", "Folded header line");
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0) {
            // Only the blank line that ends the head has none.
            if (lines[i].isEmpty() || lines[i] == "\r")
                continue;
            return refused("400 Bad Request", "Header line without a colon");
        }
        if (++fields > kMaxHeaderFields)
            return refused("431 Request Header Fields Too Large", "Too many request headers");
        if (lines[i].size() - (lines[i].endsWith('\r') ? 1 : 0) > kMaxFieldLineBytes)
            return refused("400 Bad Request", "Header line too long");
        const QByteArray rawName = lines[i].left(colon);
        if (rawName != rawName.trimmed())
            return refused("400 Bad Request", "Whitespace in a header name");
        if (!token(rawName))
            return refused("400 Bad Request", "Invalid header name");
        const QByteArray name = rawName.toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        // Without a length the guard cannot tell where the body ends, nor bound it.
        if (name == "transfer-encoding")
            return refused("411 Length Required", "A request body needs a Content-Length");
        if (name == "content-length") {
            const auto n = decimal(value);
            // Two different lengths leave the end of the body in doubt (RFC 9112, 6.3).
            if (!n || (length && *length != *n))
                return refused("400 Bad Request", "Invalid Content-Length");
            length = n;
        } else if (name == "connection") {
            // The HTTP layer looks for the word anywhere in its Connection headers, not for an
            // option among the listed ones; the WebSocket layer it hands the connection to
            // closes one whose handshake does not list it.
            connectionUpgrade |= value.toLower().contains("upgrade");
            for (const QByteArray& option : value.toLower().split(',')) {
                close |= option.trimmed() == "close";
                keepAlive |= option.trimmed() == "keep-alive";
            }
        } else if (name == "upgrade") {
            // The HTTP layer joins repeated ones into a value it does not upgrade on, while the
            // guard would stop following the connection.
            if (upgrade)
                return refused("400 Bad Request", "Repeated Upgrade header");
            upgrade = value;
        } else if (name == "x-forwarded-for") {
            // Every line: a proxy appends its own after those the client sent.
            head.forwardedFor.append(value);
        }
    }
    if (length.value_or(0) > maxBodyBytes)
        return refused("413 Payload Too Large", "Request size limit exceeded");
    head.bodyLength = length.value_or(0);
    head.chunked = persistentByDefault(lines.value(0));
    head.keepAlive = !close && (keepAlive || head.chunked);
    head.webSocket =
        connectionUpgrade && upgrade && upgrade->compare("websocket", Qt::CaseInsensitive) == 0;
    // The HTTP layer reads such a body before the upgrade, when the guard no longer times it.
    if (head.webSocket && head.bodyLength > 0)
        return refused("400 Bad Request", "Request body on an upgrade");
    return head;
}

} // namespace ovra::server
