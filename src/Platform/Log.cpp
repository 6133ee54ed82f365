#include "Log.h"

#include "Text.h"

#include <QCryptographicHash>
#include <cstdio>
#include <map>
#include <mutex>

namespace ovra {
namespace {

// One lock for stdout and the hook keeps lines whole across threads; recursive so a hook that
// logs does not deadlock.
std::recursive_mutex& lineMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

std::function<void(const QString&)>& captureHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

void writeLine(const QString& component, const QString& text)
{
    const QString line = QLatin1Char('[') + component + QStringLiteral("] ") + text;
    std::lock_guard lock(lineMutex());
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (captureHook())
        captureHook()(line);
}

} // namespace

namespace log {

void debug(const QString& component, const QString& text)
{
    writeLine(component, text);
    qCDebug(category(component)).noquote() << text;
}

void info(const QString& component, const QString& text)
{
    writeLine(component, text);
    qCInfo(category(component)).noquote() << text;
}

void warning(const QString& component, const QString& text)
{
    writeLine(component, text);
    qCWarning(category(component)).noquote() << text;
}

void error(const QString& component, const QString& text)
{
    writeLine(component, text);
    qCCritical(category(component)).noquote() << text;
}

const QLoggingCategory& category(const QString& component)
{
    // QLoggingCategory keeps the name pointer, so the name lives next to it.
    struct Entry
    {
        explicit Entry(const QString& component)
            : name("com.ovra." + component.toUtf8()), category(name.constData())
        {}
        const QByteArray name;
        const QLoggingCategory category;
    };
    static std::mutex mutex;
    // Never destroyed: categories may be used while other statics are torn down at exit.
    static auto* entries = new std::map<QString, std::unique_ptr<Entry>>;
    std::lock_guard lock(mutex);
    auto& entry = (*entries)[component];
    if (!entry)
        entry = std::make_unique<Entry>(component);
    return entry->category;
}

void setCaptureHook(std::function<void(const QString& line)> hook)
{
    std::lock_guard lock(lineMutex());
    captureHook() = std::move(hook);
}

} // namespace log

namespace redact {

QString secret(const QString& value)
{
    return QStringLiteral("<redacted %1 chars>").arg(value.size());
}

QString text(const QString& value)
{
    const QByteArray digest = QCryptographicHash::hash(value.toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("<text#%1>").arg(QString::fromLatin1(digest.left(4).toHex()));
}

QString email(const QString& value)
{
    const qsizetype at = value.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return QStringLiteral("***");
    return text::graphemePrefix(value.left(at), 1) + QStringLiteral("***") + value.mid(at);
}

} // namespace redact
} // namespace ovra
