#pragma once

#include "ConsentDialogViewModel.h"
#include "FullDiskAccessWarningViewModel.h"

#include <QObject>
#include <QStringList>
#include <functional>

namespace ovra {

class LocalDatabaseFeature;

/// The settings panel of a feature that reads another program's database (Messages, Mail):
/// what it shows, derived from the feature's state, and the actions of its buttons. The
/// consent sheet and the delete confirmation are the panel's own two flags.
class LocalFeaturePanelViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString panelName READ panelName CONSTANT)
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
    Q_PROPERTY(QObject* accessWarning READ accessWarning CONSTANT)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool showDataManagement READ showDataManagement NOTIFY changed)
    Q_PROPERTY(QString deleteText READ deleteText CONSTANT)
    Q_PROPERTY(QString storedText READ storedText NOTIFY changed)
    Q_PROPERTY(QString databasePath READ databasePath WRITE setDatabasePath NOTIFY changed)
    Q_PROPERTY(QString databaseHint READ databaseHint CONSTANT)
    Q_PROPERTY(bool showConsentDialog READ showConsentDialog NOTIFY changed)
    Q_PROPERTY(QObject* consentDialog READ consentDialog CONSTANT)
    Q_PROPERTY(bool showDeleteConfirmation READ showDeleteConfirmation NOTIFY changed)
    Q_PROPERTY(QString deleteTitle READ deleteTitle CONSTANT)
    Q_PROPERTY(QString deleteMessage READ deleteMessage CONSTANT)

public:
    /// The wording of one feature.
    struct Texts
    {
        /// The panel's object name, by which scripts find it.
        QString panelName;
        ConsentDialogViewModel::Subject subject;
        QString title;
        QString subtitle;
        QString symbol;
        QString appName;
        QStringList privacyPoints;
        /// Replaces the "leaves your device" point while AI features are on.
        QString aiPrivacyPoint;
        QString databaseHint;
        QString countLabel;
        /// The stored count's line; %1 is the count.
        QString storedFormat;
        QString deleteText;
        QString deleteTitle;
        QString deleteMessage;
    };

    static Texts messagesTexts();
    static Texts mailTexts();

    LocalFeaturePanelViewModel(Texts texts, LocalDatabaseFeature& feature,
                               QObject* parent = nullptr);

    QString panelName() const { return m_texts.panelName; }
    QString title() const { return m_texts.title; }
    QString subtitle() const { return m_texts.subtitle; }
    QString symbol() const { return m_texts.symbol; }
    QStringList privacySymbols() const;
    QStringList privacyPoints() const;
    QString updateNote() const;
    QString countLabel() const { return m_texts.countLabel; }
    QString deleteText() const { return m_texts.deleteText; }
    QString deleteTitle() const { return m_texts.deleteTitle; }
    QString deleteMessage() const { return m_texts.deleteMessage; }
    QString databaseHint() const { return m_texts.databaseHint; }

    /// The enabled card shows instead of the disabled one.
    bool isEnabled() const;
    bool statusIsGood() const;
    QString statusLabel() const;
    bool isSyncing() const;
    QString countValue() const;
    /// Empty before the first sync.
    QString lastSyncText() const;
    bool showAccessWarning() const;
    QObject* accessWarning() { return &m_accessWarning; }
    /// The last error, unless the access warning shows; empty for none.
    QString errorText() const;
    bool showDataManagement() const;
    /// "<n> messages stored locally"; empty for none.
    QString storedText() const;
    QString databasePath() const;
    void setDatabasePath(const QString& path);
    bool showConsentDialog() const { return m_showConsentDialog; }
    QObject* consentDialog() { return &m_consentDialog; }
    bool showDeleteConfirmation() const { return m_showDeleteConfirmation; }
    /// While AI features are on, item details go to the AI service the user set up: the
    /// privacy points and the consent sheet say so.
    void setAIFeaturesOn(std::function<bool()> on);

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

private:
    void setFlag(bool& flag, bool value);

    Texts m_texts;
    LocalDatabaseFeature& m_feature;
    std::function<bool()> m_aiFeaturesOn;
    ConsentDialogViewModel m_consentDialog;
    FullDiskAccessWarningViewModel m_accessWarning;
    bool m_showConsentDialog = false;
    bool m_showDeleteConfirmation = false;
};

} // namespace ovra
