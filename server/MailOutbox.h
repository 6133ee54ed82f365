#pragma once

#include <QString>
#include <QStringList>

namespace ovra::server {

/// The local back end sends no real mail: each message becomes a file in one folder
/// (readable by the owner only), where the person running the server finds the link.
class MailOutbox
{
public:
    explicit MailOutbox(QString folder);

    void send(const QString& to, const QString& subject, const QString& body);
    /// Every message written so far, oldest first, as "To: ...\nSubject: ...\n\nbody".
    QStringList messages() const;
    QString folder() const { return m_folder; }

private:
    QString m_folder;
};

} // namespace ovra::server
