#pragma once

// Raw RFC 5322 messages for the Dovecot tests.
#include <QByteArray>
#include <QDateTime>

namespace ovra::test {

inline QByteArray plainMessage(int n, const QDateTime& date)
{
    return "From: \"Sender " + QByteArray::number(n) + "\" <sender" + QByteArray::number(n) +
           "@example.com>\r\nTo: ann@example.org, bob@example.org\r\nSubject: Message " +
           QByteArray::number(n) + "\r\nDate: " + date.toString(Qt::RFC2822Date).toLatin1() +
           "\r\nMessage-ID: <m" + QByteArray::number(n) +
           "@example.com>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nBody of message " +
           QByteArray::number(n) + ".\r\nSecond line.\r\n";
}

/// 8-bit Latin-1 text, a subject in encoded words, and a body long enough to be cut at 500
/// bytes inside a multi-byte character of its UTF-8 twin.
inline QByteArray latin1Message(const QDateTime& date)
{
    return "From: =?ISO-8859-1?Q?Ren=E9e_M=FCller?= <renee@example.de>\r\nTo: ann@example.org\r\n"
           "Subject: =?UTF-8?B?R3LDvMOfZSBhdXMgS8O2bG4=?=\r\nDate: " +
           date.toString(Qt::RFC2822Date).toLatin1() +
           "\r\nContent-Type: text/plain; charset=ISO-8859-1\r\nContent-Transfer-Encoding: 8bit"
           "\r\n\r\nSch\xf6ne Gr\xfc\xdf"
           "e aus K\xf6ln.\r\n";
}

inline QByteArray cutUtf8Message(const QDateTime& date)
{
    QByteArray body = QByteArray(499, 'a') + "\xc3\xa9 and more text after the cut";
    return "From: cut@example.com\r\nTo: ann@example.org\r\nSubject: Cut\r\nDate: " +
           date.toString(Qt::RFC2822Date).toLatin1() +
           "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n"
           "\r\n" +
           body + "\r\n";
}

} // namespace ovra::test
