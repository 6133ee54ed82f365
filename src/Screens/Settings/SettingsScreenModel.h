#pragma once

#include <QHash>
#include <QObject>
#include <functional>

namespace ovra {

class AISettingsViewModel;
class AccountSectionViewModel;
class AccountsViewModel;
class LocalFeaturePanelViewModel;
class SyncHealthViewModel;
class UrlOpener;

/// What the settings screen holds for its lifetime: the accounts list with its sync health,
/// the AI block, the panels of the local Messages and Mail databases, the signed-in account,
/// and the support contact.
class SettingsScreenModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* accounts READ accounts CONSTANT)
    Q_PROPERTY(QObject* syncHealth READ syncHealth CONSTANT)
    Q_PROPERTY(QObject* ai READ ai CONSTANT)
    Q_PROPERTY(QObject* account READ account CONSTANT)
    Q_PROPERTY(QList<QObject*> localFeatures READ localFeatures CONSTANT)

public:
    static inline const QString kSupportAddress = QStringLiteral("support@ovra.app");

    /// The screen's view models; this object takes them as its children.
    struct Parts
    {
        AccountsViewModel* accounts = nullptr;
        SyncHealthViewModel* syncHealth = nullptr;
        AISettingsViewModel* ai = nullptr;
        AccountSectionViewModel* account = nullptr;
        /// The Features section's panels below the AI block, in order.
        QList<LocalFeaturePanelViewModel*> localFeatures;
    };

    /// A provider's preference sheet for its account rows: the view file, and its model for
    /// one row (null when the row names no account of the provider). `dismiss` closes the
    /// sheet; `disconnect` removes the row's account once the user confirmed it in the sheet.
    struct PreferenceSheet
    {
        using Action = std::function<void()>;
        QString view;
        std::function<QObject*(const QString& accountId, const QString& accountName, Action dismiss,
                               Action disconnect)>
            makeModel;
    };

    SettingsScreenModel(Parts parts, const UrlOpener& opener, QObject* parent = nullptr);

    void setPreferenceSheet(const QString& providerId, PreferenceSheet sheet);

    QObject* accounts() const;
    QObject* syncHealth() const;
    QObject* ai() const;
    QObject* account() const;
    QList<QObject*> localFeatures() const;

    /// Starts a new mail to support in the user's mail program.
    Q_INVOKABLE void contactSupport() const;
    /// The view file of the provider's preference sheet; empty when it has none.
    Q_INVOKABLE QString preferenceSheetView(const QString& providerId) const;
    /// A new model for the sheet of the account row, owned by the caller (the view); null when
    /// the sheet has nothing to show for it.
    Q_INVOKABLE QObject* newPreferenceSheet(const QString& providerId, const QString& accountId,
                                            const QString& accountName);

Q_SIGNALS:
    /// The sheet of this account row asks to be closed.
    void preferenceSheetDismissed(const QString& accountId);

private:
    Parts m_parts;
    const UrlOpener& m_opener;
    QHash<QString, PreferenceSheet> m_sheets;
};

} // namespace ovra
