#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

namespace ovra::test {

/// The user's browser: records the http pages the app hands to the desktop instead of opening
/// them, for as long as it lives.
class BrowserStandIn : public QObject
{
    Q_OBJECT
public:
    BrowserStandIn();
    ~BrowserStandIn() override;

    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

} // namespace ovra::test
