#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>

class QLocalServer;
class QLocalSocket;

namespace ovra {

/// One running app per user: the first launch listens on a local socket in the user's runtime
/// folder (or, without one, the app's private data folder); a later launch hands its URLs to
/// it and exits. Only a peer running as the same user is heard.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Role
    {
        /// This process listens and receives later launches' URLs.
        Primary,
        /// Another process runs and took the URLs; this one should exit.
        Secondary,
    };

    /// Longest wait for the running process to take the URLs.
    static constexpr std::chrono::milliseconds kHandOverTimeout{3000};
    /// Bytes one later launch may send; longer messages are dropped.
    static constexpr qsizetype kMaxMessageSize = 64 * 1024;

    /// `socketPath` defaults to "ovra.sock" in the user's runtime folder.
    explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
    ~SingleInstance() override;

    static QString defaultSocketPath();

    /// Hands `urls` to a running process when there is one, else starts listening.
    Role start(const QStringList& urls);

Q_SIGNALS:
    /// A later launch ran with this URL.
    void urlReceived(const QString& url);
    /// A later launch ran (with or without URLs): bring the window to the front.
    void activationRequested();

private:
    bool handOver(const QStringList& urls) const;
    void accept();
    void read(QLocalSocket* socket);

    QString m_socketPath;
    QLocalServer* m_server = nullptr;
};

} // namespace ovra
