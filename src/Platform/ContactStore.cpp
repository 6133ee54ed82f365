#include "ContactStore.h"

#include "Error.h"
#include "UserDefaults.h"

#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <exception>

namespace ovra {
namespace {

const QString kAccessKey = QStringLiteral("contactStoreAccess");

/// RFC 6350 section 3.4: backslash escapes in a value.
QString unescape(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) == u'\\' && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            out.append(next == u'n' || next == u'N' ? QChar(u'\n') : next);
        } else {
            out.append(value.at(i));
        }
    }
    return out;
}

/// Splits a structured value at unescaped semicolons.
QStringList components(const QString& value)
{
    QStringList parts{QString()};
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) == u'\\' && i + 1 < value.size()) {
            parts.last().append(value.mid(i, 2));
            ++i;
        } else if (value.at(i) == u';') {
            parts.append(QString());
        } else {
            parts.last().append(value.at(i));
        }
    }
    for (QString& part : parts)
        part = unescape(part);
    return parts;
}

/// Content lines with folding undone (a line starting with a space or tab continues the last).
QStringList unfold(const QByteArray& text)
{
    QStringList lines;
    for (QByteArray raw : text.split('\n')) {
        if (raw.endsWith('\r'))
            raw.chop(1);
        if ((raw.startsWith(' ') || raw.startsWith('\t')) && !lines.isEmpty())
            lines.last().append(QString::fromUtf8(raw.mid(1)));
        else
            lines.append(QString::fromUtf8(raw));
    }
    return lines;
}

/// The property name (group and parameters dropped) and the value of one content line.
std::pair<QString, QString> property(const QString& line)
{
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) == u'"')
            quoted = !quoted;
        else if (line.at(i) == u':' && !quoted) {
            QString name = line.left(i).section(u';', 0, 0).toUpper();
            name = name.section(u'.', -1);
            return {name, line.mid(i + 1)};
        }
    }
    return {};
}

} // namespace

ContactStore::ContactStore(UserDefaults& defaults, QString folder)
    : m_defaults(defaults), m_folder(std::move(folder)),
      m_status(
          int(defaults.integer(kAccessKey).value_or(qint64(AuthorizationStatus::NotDetermined))))
{}

QString ContactStore::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/contacts");
}

ContactStore::AuthorizationStatus ContactStore::authorizationStatus() const
{
    return static_cast<AuthorizationStatus>(m_status.load());
}

void ContactStore::setAuthorizationStatus(AuthorizationStatus status)
{
    m_defaults.setInteger(kAccessKey, static_cast<qint64>(status));
    m_status.store(int(status));
}

void ContactStore::setAccessPrompt(AccessPrompt prompt)
{
    m_prompt = std::move(prompt);
}

QCoro::Task<ContactStore::AccessResult> ContactStore::requestAccess()
{
    const AuthorizationStatus current = authorizationStatus();
    if (current != AuthorizationStatus::NotDetermined)
        co_return AccessResult{current == AuthorizationStatus::Authorized, std::nullopt};
    if (!m_prompt)
        co_return AccessResult{false, QStringLiteral("Access cannot be requested right now.")};
    bool granted = false;
    try {
        granted = co_await m_prompt();
    } catch (const std::exception& e) {
        co_return AccessResult{false, QString::fromUtf8(e.what())};
    }
    setAuthorizationStatus(granted ? AuthorizationStatus::Authorized : AuthorizationStatus::Denied);
    co_return AccessResult{granted, std::nullopt};
}

QList<LocalContact> ContactStore::enumerateContacts() const
{
    if (authorizationStatus() != AuthorizationStatus::Authorized)
        throw Error(ErrorKind::Auth, QStringLiteral("Access to contacts was not granted."));
    QList<LocalContact> contacts;
    QDirIterator it(m_folder, {QStringLiteral("*.vcf")}, QDir::Files | QDir::Readable,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            contacts.append(parseVCards(file.readAll()));
    }
    return contacts;
}

QList<LocalContact> ContactStore::parseVCards(const QByteArray& text)
{
    QList<LocalContact> cards;
    std::optional<LocalContact> card;
    for (const QString& line : unfold(text)) {
        const auto [name, value] = property(line);
        if (name == QStringLiteral("BEGIN") &&
            value.trimmed().toUpper() == QStringLiteral("VCARD")) {
            card.emplace();
        } else if (!card) {
            continue;
        } else if (name == QStringLiteral("END")) {
            cards.append(*card);
            card.reset();
        } else if (name == QStringLiteral("N")) {
            const QStringList parts = components(value);
            card->familyName = parts.value(0);
            card->givenName = parts.value(1);
        } else if (name == QStringLiteral("FN")) {
            card->formattedName = unescape(value).trimmed();
        } else if (name == QStringLiteral("NICKNAME")) {
            card->nickname = unescape(value.section(u',', 0, 0));
        } else if (name == QStringLiteral("TEL")) {
            card->phoneNumbers.append(unescape(value).remove(QStringLiteral("tel:")));
        } else if (name == QStringLiteral("EMAIL")) {
            card->emailAddresses.append(unescape(value).trimmed());
        }
    }
    return cards;
}

} // namespace ovra
