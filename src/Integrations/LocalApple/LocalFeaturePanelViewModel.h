#pragma once

#include "LocalFeatureStatus.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

namespace ovra {

class Clock;

/// The settings panel of a feature that reads another application's database (Messages,
/// Mail): what it shows, derived from the feature's state, and the actions of its buttons.
/// The consent sheet and the delete confirmation are the panel's own two flags.
class LocalFeaturePanelViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QString symbol READ symbol CONSTANT)
    Q_PROPERTY(QStringList privacySymbols READ privacySymbols CONSTANT)
    Q_PROPERTY(QStringList privacyPoints READ privacyPoints NOTIFY changed)
    Q_PROPERTY(QString updateNote READ updateNote CONSTANT)
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY changed)
    Q_PROPERTY(bool statusIsGood READ statusIsGood NOTIFY changed)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY changed)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY changed)
    Q_PROPERTY(QString countValue READ countValue NOTIFY changed)
    Q_PROPERTY(QString countLabel READ countLabel CONSTANT)
    Q_PROPERTY(QString lastSyncText READ lastSyncText NOTIFY changed)
    Q_PROPERTY(bool showAccessWarning READ showAccessWarning NOTIFY changed)
    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool showDataManagement READ showDataManagement NOTIFY changed)
    Q_PROPERTY(QString deleteText READ deleteText CONSTANT)
    Q_PROPERTY(QString storedText READ storedText NOTIFY changed)
    Q_PROPERTY(QString databasePath READ databasePath WRITE setDatabasePath NOTIFY changed)
    Q_PROPERTY(bool showConsentDialog READ showConsentDialog NOTIFY changed)
    Q_PROPERTY(bool showDeleteConfirmation READ showDeleteConfirmation NOTIFY changed)
    Q_PROPERTY(QString deleteTitle READ deleteTitle CONSTANT)
    Q_PROPERTY(QString deleteMessage READ deleteMessage CONSTANT)

public:
    /// The wording of one feature.
    struct Texts
    {
        QString title;
        QString subtitle;
        QString symbol;
        QString appName;
        QStringList privacyPoints;
        /// Replaces the "leaves your device" point while AI features are on.
        QString aiPrivacyPoint;
        QString countLabel;
        QString storedSuffix;
        QString deleteText;
        QString deleteTitle;
        QString deleteMessage;
    };

    QString title() const { return m_texts.title; }
    QString subtitle() const { return m_texts.subtitle; }
    QString symbol() const { return m_texts.symbol; }
    QStringList privacySymbols() const;
    QStringList privacyPoints() const;
    QString updateNote() const;
    QString appName() const { return m_texts.appName; }
    QString countLabel() const { return m_texts.countLabel; }
    QString deleteText() const { return m_texts.deleteText; }
    QString deleteTitle() const { return m_texts.deleteTitle; }
    QString deleteMessage() const { return m_texts.deleteMessage; }

    /// The enabled card shows instead of the disabled one.
    virtual bool isEnabled() const = 0;
    bool statusIsGood() const;
    QString statusLabel() const;
    virtual bool isSyncing() const = 0;
    QString countValue() const { return QString::number(count()); }
    /// Empty before the first sync.
    QString lastSyncText() const;
    bool showAccessWarning() const;
    /// The last error, unless the access warning shows; empty for none.
    QString errorText() const;
    bool showDataManagement() const;
    /// "<n> messages stored locally"; empty for none.
    QString storedText() const;
    virtual QString databasePath() const = 0;
    virtual void setDatabasePath(const QString& path) = 0;
    bool showConsentDialog() const { return m_showConsentDialog; }
    bool showDeleteConfirmation() const { return m_showDeleteConfirmation; }
    void setAIFeaturesOn(std::function<bool()> on) { m_aiFeaturesOn = std::move(on); }

    Q_INVOKABLE void requestEnable();
    Q_INVOKABLE void consent();
    Q_INVOKABLE void cancelConsent();
    Q_INVOKABLE void syncNow();
    Q_INVOKABLE void disable();
    Q_INVOKABLE void requestDelete();
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();
    /// Opens the folder of the database file, whose permissions decide the access.
    Q_INVOKABLE void openAccessSettings();

Q_SIGNALS:
    void changed();

protected:
    LocalFeaturePanelViewModel(Texts texts, const Clock& clock, QObject* parent);

    virtual LocalFeatureStatus status() const = 0;
    virtual QString statusText() const = 0;
    virtual std::optional<QString> lastError() const = 0;
    virtual int count() const = 0;
    virtual std::optional<QDateTime> lastSync() const = 0;
    virtual bool hasConsent() const = 0;
    virtual QCoro::Task<> runEnable() = 0;
    virtual QCoro::Task<> runSync() = 0;
    virtual void runDisable() = 0;
    virtual void runDelete() = 0;

private:
    void setFlag(bool& flag, bool value);

    Texts m_texts;
    const Clock& m_clock;
    std::function<bool()> m_aiFeaturesOn;
    bool m_showConsentDialog = false;
    bool m_showDeleteConfirmation = false;
};

} // namespace ovra
