#include "Appcast.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace ovra {
namespace {

AppcastItem readItem(QXmlStreamReader& xml)
{
    AppcastItem item;
    while (xml.readNextStartElement()) {
        const bool ours = xml.namespaceUri() == Appcast::kNamespace;
        const QStringView name = xml.name();
        if (ours && name == u"version")
            item.version = xml.readElementText().trimmed();
        else if (ours && name == u"shortVersionString")
            item.displayVersion = xml.readElementText().trimmed();
        else if (xml.namespaceUri().isEmpty() && name == u"title")
            item.title = xml.readElementText().trimmed();
        else if (xml.namespaceUri().isEmpty() && name == u"link")
            item.link = QUrl(xml.readElementText().trimmed(), QUrl::StrictMode);
        else
            xml.skipCurrentElement();
    }
    return item;
}

void readChannel(QXmlStreamReader& xml, Appcast& appcast)
{
    while (xml.readNextStartElement()) {
        if (xml.name() != u"item" || !xml.namespaceUri().isEmpty()) {
            xml.skipCurrentElement();
            continue;
        }
        AppcastItem item = readItem(xml);
        if (!item.version.isEmpty() && appcast.items.size() < Appcast::kMaxItems)
            appcast.items.append(std::move(item));
    }
}

// A version's parts: runs of digits and runs of letters, separators dropped.
QStringList versionParts(const QString& version)
{
    static const QRegularExpression part(QStringLiteral("\\d+|[A-Za-z]+"));
    QStringList parts;
    for (auto it = part.globalMatch(version); it.hasNext();)
        parts.append(it.next().captured());
    return parts;
}

bool isNumber(const QString& part)
{
    return !part.isEmpty() && part.front().isDigit();
}

int compareNumbers(QString a, QString b)
{
    // By value without overflow: leading zeros off, then length, then digits.
    while (a.size() > 1 && a.front() == u'0')
        a.remove(0, 1);
    while (b.size() > 1 && b.front() == u'0')
        b.remove(0, 1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

AppcastError::AppcastError(const QString& message) : Error(ErrorKind::Decode, message) {}

Appcast Appcast::parse(const QByteArray& text)
{
    if (text.size() > kMaxSize)
        throw AppcastError(QStringLiteral("The update feed is larger than %1 bytes").arg(kMaxSize));
    QXmlStreamReader xml(text);
    Appcast appcast;
    if (!xml.readNextStartElement() || xml.name() != u"rss")
        throw AppcastError(QStringLiteral("The update feed is not an RSS document"));
    while (xml.readNextStartElement()) {
        if (xml.name() == u"channel")
            readChannel(xml, appcast);
        else
            xml.skipCurrentElement();
    }
    if (xml.hasError())
        throw AppcastError(QStringLiteral("The update feed is not well-formed XML (line %1)")
                               .arg(xml.lineNumber()));
    return appcast;
}

int compareVersions(const QString& a, const QString& b)
{
    const QStringList left = versionParts(a);
    const QStringList right = versionParts(b);
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        // A missing part reads as 0, so "2" == "2.0"; against text it outranks it.
        const QString l = i < left.size() ? left[i] : QStringLiteral("0");
        const QString r = i < right.size() ? right[i] : QStringLiteral("0");
        const bool ln = isNumber(l);
        const bool rn = isNumber(r);
        int order = 0;
        if (ln && rn)
            order = compareNumbers(l, r);
        else if (ln != rn)
            order = ln ? 1 : -1;
        else
            order = l.compare(r, Qt::CaseInsensitive);
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    return 0;
}

} // namespace ovra
