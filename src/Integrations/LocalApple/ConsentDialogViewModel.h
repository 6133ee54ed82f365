#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

namespace ovra {

/// The sheet in which the user agrees to let Ovra read local data: the Messages or Mail
/// feature, or this machine's calendars, reminders or address book. It only reports the choice; the
/// presenting screen closes the sheet and acts on it.
class ConsentDialogViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Subject subject READ subject NOTIFY subjectChanged)
    Q_PROPERTY(QString symbol READ symbol NOTIFY subjectChanged)
    Q_PROPERTY(QString title READ title NOTIFY subjectChanged)
    Q_PROPERTY(QString experimentalTag READ experimentalTag NOTIFY subjectChanged)
    Q_PROPERTY(QString consentIntro READ consentIntro NOTIFY subjectChanged)
    Q_PROPERTY(QStringList consentPoints READ consentPoints NOTIFY subjectChanged)
    Q_PROPERTY(QString guaranteeIntro READ guaranteeIntro NOTIFY subjectChanged)
    Q_PROPERTY(QStringList guaranteePoints READ guaranteePoints NOTIFY subjectChanged)
    Q_PROPERTY(QString footer READ footer NOTIFY subjectChanged)
    Q_PROPERTY(QString cancelText READ cancelText NOTIFY subjectChanged)
    Q_PROPERTY(QString consentText READ consentText NOTIFY subjectChanged)

public:
    /// What the user is asked to let Ovra read.
    enum class Subject
    {
        Messages,
        Calendars,
        Reminders,
        Mail,
        Contacts,
    };
    Q_ENUM(Subject)

    explicit ConsentDialogViewModel(QObject* parent = nullptr);

    Subject subject() const { return m_subject; }
    void setSubject(Subject subject);
    /// While AI features are on, item details go to the AI service the user set up, so the
    /// guarantees say so instead of promising that nothing leaves the device.
    void setAIFeaturesOn(std::function<bool()> on) { m_aiFeaturesOn = std::move(on); }

    QString symbol() const;
    QString title() const;
    /// Empty where the feature is not experimental.
    QString experimentalTag() const;
    QString consentIntro() const;
    QStringList consentPoints() const;
    QString guaranteeIntro() const;
    QStringList guaranteePoints() const;
    /// Empty where there is nothing to add.
    QString footer() const;
    QString cancelText() const;
    QString consentText() const;

    /// The consent button (also Ctrl+Return).
    Q_INVOKABLE void consent();
    /// The cancel button (also Ctrl+Escape).
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void subjectChanged();
    void consented();
    void cancelled();

private:
    bool aiFeaturesOn() const { return m_aiFeaturesOn && m_aiFeaturesOn(); }

    Subject m_subject = Subject::Messages;
    std::function<bool()> m_aiFeaturesOn;
};

} // namespace ovra
