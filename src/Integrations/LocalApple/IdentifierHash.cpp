#include "IdentifierHash.h"

#include "Crypto.h"

#include <QLocale>

namespace ovra {

QString identifierHash(const QString& value)
{
    return QString::fromLatin1(Crypto::sha256(value.toUtf8()).left(8).toHex());
}

QString rowIdentifier(qint64 rowId, const QDateTime& date)
{
    const double seconds = double(date.toMSecsSinceEpoch()) / 1000.0;
    QString text = QString::number(seconds, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return identifierHash(QString::number(rowId) + u'-' + text);
}

} // namespace ovra
