#pragma once

#include <QObject>
#include <QStringList>

namespace ovra {

/// The sheet in which the user agrees to turn the Messages feature on. It only reports the
/// choice; the presenting screen closes the sheet and starts the feature.
class ConsentDialogViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString experimentalTag READ experimentalTag CONSTANT)
    Q_PROPERTY(QString consentIntro READ consentIntro CONSTANT)
    Q_PROPERTY(QStringList consentPoints READ consentPoints CONSTANT)
    Q_PROPERTY(QString guaranteeIntro READ guaranteeIntro CONSTANT)
    Q_PROPERTY(QStringList guaranteePoints READ guaranteePoints CONSTANT)
    Q_PROPERTY(QString footer READ footer CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
    Q_PROPERTY(QString consentText READ consentText CONSTANT)

public:
    explicit ConsentDialogViewModel(QObject* parent = nullptr);

    QString title() const;
    QString experimentalTag() const;
    QString consentIntro() const;
    QStringList consentPoints() const;
    QString guaranteeIntro() const;
    QStringList guaranteePoints() const;
    QString footer() const;
    QString cancelText() const;
    QString consentText() const;

    /// "I Understand, Enable" (also Ctrl+Return).
    Q_INVOKABLE void consent();
    /// "Cancel" (also Ctrl+Escape).
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void consented();
    void cancelled();
};

} // namespace ovra
