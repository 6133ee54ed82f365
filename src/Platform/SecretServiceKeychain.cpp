#include "SecretServiceKeychain.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <libsecret/secret.h>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace ovra {

namespace {

// Items are matched on the schema name as well, so ours never collide with other programs'.
const SecretSchema kSchema = {
    "com.ovra.Keychain",
    SECRET_SCHEMA_NONE,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
};

struct ErrorFree
{
    void operator()(GError* error) const { g_error_free(error); }
};
struct ValueUnref
{
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};

// The daemon that answered libsecret's shared connection is gone (replaced by a new login's, a
// crash, `--replace`): the connection still names its unique bus name, or the session it held.
class ServiceGoneError : public KeychainError
{
public:
    using KeychainError::KeychainError;
};

// The daemon does not know the session a secret was sent under. libsecret strips the error's
// name on some paths (storing an item); of the Secret Service's own errors it names IsLocked
// and NoSuchObject itself, so an unnamed remote error is taken for NoSession. A wrong guess
// costs one more try over a new connection.
bool sessionGone(const GError* error)
{
    const std::unique_ptr<gchar, decltype(&g_free)> remote(g_dbus_error_get_remote_error(error),
                                                           &g_free);
    if (remote)
        return g_str_equal(remote.get(), "org.freedesktop.Secret.Error.NoSession");
    return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_DBUS_ERROR);
}

bool serviceGone(const GError* error)
{
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_DISCONNECTED) || sessionGone(error);
}

// libsecret reports failures through a GError; the secret never appears in its message.
[[noreturn]] void fail(const QString& what, GError* rawError)
{
    const std::unique_ptr<GError, ErrorFree> error(rawError);
    const QString reason = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown");
    if (error && serviceGone(error.get()))
        throw ServiceGoneError(what + QStringLiteral(": ") + reason);
    throw KeychainError(what + QStringLiteral(": ") + reason);
}

// A call that finds the daemon gone is made once more over a new connection, which reaches the
// daemon that took its place; without it every call failed until the app restarted.
template <typename Call> auto reconnecting(const Call& call) -> decltype(call())
{
    try {
        return call();
    } catch (const ServiceGoneError&) {
        secret_service_disconnect();
        return call();
    }
}

struct HashTableUnref
{
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};

// A locked keyring whose unlock prompt is dismissed (or cannot be shown) answers a lookup or a
// removal as if nothing were stored. Items still found without unlocking are the store's
// refusal, not an absence: a sign-in read as missing, or a wipe read as done, would lose or
// leave the user's data. Without an account, every account of the service is matched.
void failIfItemsRemain(const QString& what, const QByteArray& service,
                       const std::optional<QByteArray>& account)
{
    const std::unique_ptr<GHashTable, HashTableUnref> attributes(
        g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>("service"),
                        const_cast<char*>(service.constData()));
    if (account)
        g_hash_table_insert(attributes.get(), const_cast<char*>("account"),
                            const_cast<char*>(account->constData()));
    GError* error = nullptr;
    GList* items = secret_password_searchv_sync(&kSchema, attributes.get(), SECRET_SEARCH_ALL,
                                                nullptr, &error);
    if (error)
        fail(what, error);
    const bool remain = items != nullptr;
    g_list_free_full(items, g_object_unref);
    if (remain)
        throw KeychainError(what + QStringLiteral(": The collection is locked"));
}

// One thread for every call made on the GUI thread: the calls reach the service in the order
// they were made, even when one made while another waits returns first.
QThreadPool& secretServiceThread()
{
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

// A Secret Service call can wait minutes (a locked keyring asks for its password) or until the
// bus times out (a hung daemon). On the GUI thread it runs on the service's thread while a local
// event loop keeps the window painting and timers and replies arriving; input waits until the
// call returns, so the user cannot start what the waiting caller is in the middle of. Other
// threads call directly.
template <typename Call> auto offGuiThread(Call call) -> decltype(call())
{
    using Result = decltype(call());
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || QCoreApplication::closingDown())
        return reconnecting(call);
    std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> result{};
    std::exception_ptr error;
    QFuture<void> done = QtConcurrent::run(&secretServiceThread(), [&] {
        try {
            if constexpr (std::is_void_v<Result>)
                reconnecting(call);
            else
                result = reconnecting(call);
        } catch (...) {
            error = std::current_exception();
        }
    });
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(done);
    // exec() returns at once while the application is quitting; the wait then blocks instead.
    if (!done.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    done.waitForFinished();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<Result>)
        return std::move(*result);
}

// The awaitable form: the caller is suspended, not the event loop nested, while the call runs on
// the service's thread; it resumes on its own thread. The call owns copies of its arguments, so
// a caller that goes away meanwhile leaves nothing dangling.
template <typename Call> auto onServiceThread(Call call) -> QCoro::Task<decltype(call())>
{
    using Result = decltype(call());
    struct Outcome
    {
        std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> value{};
        std::exception_ptr error;
    };
    const auto outcome = std::make_shared<Outcome>();
    // Named, not a temporary of the co_await expression, whose lifetime g++ 12 gets wrong.
    const QFuture<void> done =
        QtConcurrent::run(&secretServiceThread(), [outcome, call = std::move(call)] {
            try {
                if constexpr (std::is_void_v<Result>)
                    reconnecting(call);
                else
                    outcome->value = reconnecting(call);
            } catch (...) {
                outcome->error = std::current_exception();
            }
        });
    co_await done;
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<Result>)
        co_return std::move(*outcome->value);
}

} // namespace

QCoro::Task<> SecretServiceKeychain::saveAsync(QString service, QString account, QByteArray data)
{
    return onServiceThread([this, service, account, data] { saveNow(service, account, data); });
}

QCoro::Task<std::optional<QByteArray>> SecretServiceKeychain::loadAsync(QString service,
                                                                        QString account)
{
    return onServiceThread([this, service, account] { return loadNow(service, account); });
}

QCoro::Task<> SecretServiceKeychain::removeAsync(QString service, QString account)
{
    return onServiceThread([this, service, account] { removeNow(service, account); });
}

QCoro::Task<> SecretServiceKeychain::removeAllAsync(QString service)
{
    return onServiceThread([this, service] { removeAllNow(service); });
}

void SecretServiceKeychain::save(const QString& service, const QString& account,
                                 const QByteArray& data)
{
    offGuiThread([&] { saveNow(service, account, data); });
}

void SecretServiceKeychain::saveNow(const QString& service, const QString& account,
                                    const QByteArray& data)
{
    const QByteArray serviceUtf8 = service.toUtf8();
    const QByteArray accountUtf8 = account.toUtf8();
    const QByteArray label = (QStringLiteral("Ovra: ") + service).toUtf8();
    // An explicit length keeps NUL bytes; libsecret copies the bytes into its secure memory.
    const std::unique_ptr<SecretValue, ValueUnref> value(
        secret_value_new(data.constData(), data.size(), "application/octet-stream"));
    GError* error = nullptr;
    // Storing with the same attributes replaces the existing item in place.
    if (!secret_password_store_binary_sync(
            &kSchema, SECRET_COLLECTION_DEFAULT, label.constData(), value.get(), nullptr, &error,
            "service", serviceUtf8.constData(), "account", accountUtf8.constData(), nullptr))
        fail(QStringLiteral("Could not save the item of ") + service, error);
}

std::optional<QByteArray> SecretServiceKeychain::load(const QString& service,
                                                      const QString& account)
{
    return offGuiThread([&] { return loadNow(service, account); });
}

std::optional<QByteArray> SecretServiceKeychain::loadNow(const QString& service,
                                                         const QString& account)
{
    const QByteArray serviceUtf8 = service.toUtf8();
    const QByteArray accountUtf8 = account.toUtf8();
    GError* error = nullptr;
    const std::unique_ptr<SecretValue, ValueUnref> value(secret_password_lookup_binary_sync(
        &kSchema, nullptr, &error, "service", serviceUtf8.constData(), "account",
        accountUtf8.constData(), nullptr));
    if (error)
        fail(QStringLiteral("Could not read the item of ") + service, error);
    if (!value) {
        failIfItemsRemain(QStringLiteral("Could not read the item of ") + service, serviceUtf8,
                          accountUtf8);
        return std::nullopt;
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return QByteArray(bytes, qsizetype(length));
}

void SecretServiceKeychain::remove(const QString& service, const QString& account)
{
    offGuiThread([&] { removeNow(service, account); });
}

void SecretServiceKeychain::removeNow(const QString& service, const QString& account)
{
    const QByteArray serviceUtf8 = service.toUtf8();
    const QByteArray accountUtf8 = account.toUtf8();
    GError* error = nullptr;
    // FALSE without an error means nothing was deleted: there was nothing, or it is locked.
    secret_password_clear_sync(&kSchema, nullptr, &error, "service", serviceUtf8.constData(),
                               "account", accountUtf8.constData(), nullptr);
    if (error)
        fail(QStringLiteral("Could not delete the item of ") + service, error);
    failIfItemsRemain(QStringLiteral("Could not delete the item of ") + service, serviceUtf8,
                      accountUtf8);
}

void SecretServiceKeychain::removeAll(const QString& service)
{
    offGuiThread([&] { removeAllNow(service); });
}

void SecretServiceKeychain::removeAllNow(const QString& service)
{
    const QByteArray serviceUtf8 = service.toUtf8();
    GError* error = nullptr;
    secret_password_clear_sync(&kSchema, nullptr, &error, "service", serviceUtf8.constData(),
                               nullptr);
    if (error)
        fail(QStringLiteral("Could not delete the items of ") + service, error);
    // Locked items are skipped without an error; any left means the removal was refused.
    failIfItemsRemain(QStringLiteral("Could not delete the items of ") + service, serviceUtf8,
                      std::nullopt);
}

} // namespace ovra
