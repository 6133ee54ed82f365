#pragma once

#include <QObject>
#include <QVariant>

namespace ovra {

/// In-process named events ("googleAuthDidConnect", "onboardingCompleted", ...).
class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void post(const QString& name, const QVariant& payload = {});

Q_SIGNALS:
    void posted(const QString& name, const QVariant& payload);
};

} // namespace ovra
