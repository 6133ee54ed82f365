#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

namespace ovra::test {

/// The user's browser (or, for "file", their file manager): records the addresses of the scheme
/// the app hands to the desktop instead of opening them, for as long as it lives.
class BrowserStandIn : public QObject
{
    Q_OBJECT
public:
    explicit BrowserStandIn(QString scheme = QStringLiteral("http"));
    ~BrowserStandIn() override;

    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }

private:
    QString m_scheme;
};

} // namespace ovra::test
