#pragma once

#include "LocalFeaturePanelViewModel.h"

namespace ovra {

class MessagesService;

/// The Messages panel of the settings screen, over the Messages service and its index.
class MessagesSettingsViewModel : public LocalFeaturePanelViewModel
{
    Q_OBJECT

public:
    MessagesSettingsViewModel(MessagesService& service, QObject* parent = nullptr);

    bool isEnabled() const override;
    bool isSyncing() const override;
    QString databasePath() const override;
    void setDatabasePath(const QString& path) override;

protected:
    LocalFeatureStatus status() const override;
    QString statusText() const override;
    std::optional<QString> lastError() const override;
    int count() const override;
    std::optional<QDateTime> lastSync() const override;
    bool hasConsent() const override;
    QCoro::Task<> runEnable() override;
    QCoro::Task<> runSync() override;
    void runDisable() override;
    void runDelete() override;

private:
    MessagesService& m_service;
};

} // namespace ovra
