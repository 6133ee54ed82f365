#pragma once

#include "LocalDatabaseFeature.h"
#include "MessagesFeatureStatus.h"

namespace ovra {

class MessagesIndex;

/// Switches the Messages feature on and off and copies new text messages from the database
/// the user pointed Ovra at into the encrypted index, reading off the GUI thread, one sync at
/// a time.
class MessagesService : public LocalDatabaseFeature
{
    Q_OBJECT

public:
    static const QString kPathKey;
    static constexpr int kBatchSize = 1000;

    MessagesService(MessagesIndex& index, UserDefaults& defaults, const Clock& clock,
                    NameLookup names, QObject* parent = nullptr);

    MessagesIndex& index() const { return m_index; }
    /// Rows read per batch (tests shorten it, so a few rows span several batches).
    int batchSize() const { return m_batchSize; }
    void setBatchSize(int rows) { m_batchSize = rows; }
    MessagesFeatureStatus status() const;

    /// On only with the user's consent recorded too.
    bool isSwitchedOn() const override;
    bool hasUserConsent() const override;
    LocalFeatureStatus::Kind statusKind() const override { return status().kind(); }
    QString statusText() const override { return status().displayText(); }
    int messageCount() const override;
    std::optional<QDateTime> lastSyncTime() const override;

    QCoro::Task<LocalFeatureStatus> enable() override;
    /// Reads every row added since the last sync, a batch at a time.
    QCoro::Task<> sync() override;
    void disable() override;
    void deleteAllData() override;

private:
    MessagesIndex& m_index;
    int m_batchSize = kBatchSize;
};

} // namespace ovra
