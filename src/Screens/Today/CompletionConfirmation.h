#pragma once

#include "FocusItem.h"

#include <QObject>
#include <optional>

namespace ovra {

/// The question whether an item marked done should also be completed in its service, and
/// where that completion stands: asked, running, or failed.
class CompletionConfirmation : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool show READ show NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString itemTitle READ itemTitle NOTIFY changed)
    Q_PROPERTY(QString source READ source CONSTANT)
    Q_PROPERTY(QString iconName READ iconName CONSTANT)
    Q_PROPERTY(QString question READ question CONSTANT)
    Q_PROPERTY(QString confirmText READ confirmText CONSTANT)
    Q_PROPERTY(QString failureText READ failureText CONSTANT)

public:
    enum class State
    {
        idle,
        asking,
        completing,
        failed,
    };

    CompletionConfirmation(SignalSource source, QString serviceName, QObject* parent = nullptr);

    State state() const { return m_state; }
    const std::optional<FocusItem>& pendingItem() const { return m_pendingItem; }
    bool show() const { return m_state != State::idle; }
    bool isLoading() const { return m_state == State::completing; }
    bool failed() const { return m_state == State::failed; }
    QString itemTitle() const { return m_pendingItem ? m_pendingItem->signal.title : QString(); }
    QString source() const { return rawValue(m_source); }
    QString iconName() const { return ovra::iconName(m_source); }
    QString question() const;
    QString confirmText() const;
    QString failureText() const;

    /// Asks about `item`, replacing an earlier question.
    void ask(const FocusItem& item);
    void setState(State state);
    /// Back to idle with nothing pending.
    void clear();

Q_SIGNALS:
    void changed();

private:
    SignalSource m_source;
    QString m_serviceName;
    State m_state = State::idle;
    std::optional<FocusItem> m_pendingItem;
};

} // namespace ovra
