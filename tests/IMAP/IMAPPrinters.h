#pragma once

// gtest printers for the IMAP value types, through their QDebug form.
#include "IMAPResponse.h"

#include <QDebug>
#include <QString>
#include <ostream>

namespace ovra {

template <typename T> std::string debugString(const T& value)
{
    QString out;
    QDebug(&out) << value;
    return out.toStdString();
}

inline void PrintTo(const IMAPStatus& v, std::ostream* os)
{
    *os << debugString(v);
}
inline void PrintTo(const IMAPValue& v, std::ostream* os)
{
    *os << debugString(v);
}

} // namespace ovra

inline void PrintTo(const QByteArray& v, std::ostream* os)
{
    *os << '"' << v.toStdString() << '"';
}
inline void PrintTo(QByteArrayView v, std::ostream* os)
{
    *os << '"' << v.toByteArray().toStdString() << '"';
}
inline void PrintTo(const QString& v, std::ostream* os)
{
    *os << '"' << v.toStdString() << '"';
}
