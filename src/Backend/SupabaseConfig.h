#pragma once

#include <QString>
#include <QUrl>

namespace ovra {

/// The back end's base URL and public anon key, read once from the configuration
/// (SUPABASE_URL and SUPABASE_ANON_KEY). A lookup that finds no complete pair is repeated on
/// the next call, so configuration added later is still picked up.
class SupabaseConfig
{
public:
    /// The configured URL, or a placeholder that reaches no back end.
    static QUrl url();
    /// The configured anon key, or the empty string.
    static QString anonKey();
    static bool isConfigured();

    static QUrl placeholderUrl();
    /// Where the local back end (ovra-server) writes the mails it does not send: the outbox
    /// of the data folder named by OVRA_LOCAL_SERVER_DATA, with a trailing slash; empty when
    /// the app was not told of one.
    static QString localMailOutbox();
    /// Tests forget the cached pair so the next call looks again.
    static void resetForTesting();
};

} // namespace ovra
