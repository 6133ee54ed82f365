#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

namespace ovra {

/// A note shown above every screen while something stands in the way of the user's session:
/// what happened, what it means for their data, and "Try Again" where trying helps.
class WindowNoteModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    /// "Try Again" is offered.
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY changed)
    /// A try is under way.
    Q_PROPERTY(bool retrying READ retrying NOTIFY changed)

public:
    using QObject::QObject;

    virtual bool shown() const = 0;
    virtual QString title() const = 0;
    virtual QString message() const = 0;
    virtual bool canRetry() const { return shown(); }
    bool retrying() const { return m_retrying; }

    /// "Try Again"; returns at once.
    Q_INVOKABLE void retry();

Q_SIGNALS:
    void changed();

protected:
    virtual QCoro::Task<> tryAgain() = 0;

private:
    QCoro::Task<> run();

    bool m_retrying = false;
};

} // namespace ovra
