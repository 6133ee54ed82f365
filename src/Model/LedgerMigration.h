#pragma once

#include <QString>

namespace ovra {

class Clock;
class DecisionLedger;
class UserDefaults;

/// One-time import of the two older stores of handled items ("done_ledger_entries" and
/// "ovra.completed.items") into the ledger, after a JSON backup of what it read.
class LedgerMigration
{
public:
    /// The settings key of the completion flag.
    static const QString migrationKey;
    /// The first part of the backup file's name.
    static const QString backupFileName;

    /// What one import applied, and whether every decision reached the store.
    struct ImportResult
    {
        int count = 0;
        bool allStored = true;
    };

    LedgerMigration(DecisionLedger& ledger, UserDefaults& defaults, const Clock& clock,
                    QString backupFolder);

    /// Runs the import unless it has completed before. Never throws.
    void runIfNeeded();
    /// Writes the backup file and returns its path. Throws std::runtime_error on failure.
    QString createBackup();
    ImportResult migrateDoneLedgerEntries();
    ImportResult migrateCompletedItems();

private:
    DecisionLedger& m_ledger;
    UserDefaults& m_defaults;
    const Clock& m_clock;
    QString m_backupFolder;
};

} // namespace ovra
