#pragma once

#include <QObject>

namespace ovra {

class AISettingsViewModel;
class AccountSectionViewModel;
class AccountsViewModel;
class SyncHealthViewModel;
class UrlOpener;

/// What the settings screen holds for its lifetime: the accounts list with its sync health,
/// the AI block and the signed-in account, and the support contact.
class SettingsScreenModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* accounts READ accounts CONSTANT)
    Q_PROPERTY(QObject* syncHealth READ syncHealth CONSTANT)
    Q_PROPERTY(QObject* ai READ ai CONSTANT)
    Q_PROPERTY(QObject* account READ account CONSTANT)

public:
    static inline const QString kSupportAddress = QStringLiteral("support@ovra.app");

    /// The screen's view models; this object takes them as its children.
    struct Parts
    {
        AccountsViewModel* accounts = nullptr;
        SyncHealthViewModel* syncHealth = nullptr;
        AISettingsViewModel* ai = nullptr;
        AccountSectionViewModel* account = nullptr;
    };

    SettingsScreenModel(Parts parts, const UrlOpener& opener, QObject* parent = nullptr);

    QObject* accounts() const;
    QObject* syncHealth() const;
    QObject* ai() const;
    QObject* account() const;

    /// Starts a new mail to support in the user's mail program.
    Q_INVOKABLE void contactSupport() const;

private:
    Parts m_parts;
    const UrlOpener& m_opener;
};

} // namespace ovra
