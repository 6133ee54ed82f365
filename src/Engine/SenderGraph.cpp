#include "SenderGraph.h"

#include "AppPaths.h"
#include "Clock.h"
#include "DamagedFile.h"
#include "Json.h"
#include "Log.h"
#include "Signal.h"

#include <QFile>
#include <QJsonDocument>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("SenderGraph");

bool isStrippedSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

SenderGraph::SenderGraph(QString filePath, const Clock& clock, std::chrono::milliseconds saveDelay)
    : m_filePath(std::move(filePath)), m_clock(clock),
      m_saver(saveDelay, [this] { saveProfiles(); })
{
    loadProfiles();
}

SenderGraph::~SenderGraph()
{
    m_saver.flush();
}

QString SenderGraph::senderKey(const Signal& signal)
{
    const QString first = signal.participants.isEmpty() ? QString() : signal.participants.first();
    if (!signal.participants.isEmpty() && first.contains(QLatin1Char('@')))
        return first.toLower();
    if (signal.senderDomain)
        return QLatin1Char('@') + signal.senderDomain->toLower();
    if (!signal.participants.isEmpty())
        return first.toLower();
    return QStringLiteral("unknown");
}

QString SenderGraph::redactedKey(const QString& key)
{
    return key.contains(QLatin1Char('@')) ? redact::email(key) : redact::text(key);
}

// Line breaks are kept: only spaces and tabs around the name are noise.
QString SenderGraph::normalise(const QString& sender)
{
    const QString lower = sender.toLower();
    qsizetype begin = 0;
    qsizetype end = lower.size();
    while (begin < end && isStrippedSpace(lower.at(begin)))
        ++begin;
    while (end > begin && isStrippedSpace(lower.at(end - 1)))
        --end;
    return lower.mid(begin, end - begin);
}

SenderProfile& SenderGraph::touch(const QString& key)
{
    auto it = m_profiles.find(key);
    if (it == m_profiles.end())
        it = m_profiles.insert(key, SenderProfile{.identifier = key});
    it->totalCount += 1;
    it->lastInteraction = m_clock.now();
    return *it;
}

void SenderGraph::recordSurfaced(const QString& sender)
{
    touch(normalise(sender));
    m_saver.schedule();
}

void SenderGraph::recordIgnored(const QString& sender)
{
    const QString key = normalise(sender);
    touch(key).ignoredCount += 1;
    log::debug(kComponent, QStringLiteral("Recorded ignore for %1").arg(redactedKey(key)));
    m_saver.schedule();
}

SenderProfile SenderGraph::profile(const QString& sender) const
{
    const QString key = normalise(sender);
    return m_profiles.value(key, SenderProfile{.identifier = key});
}

void SenderGraph::clearAllData()
{
    m_profiles.clear();
    if (QFile::exists(m_filePath)) {
        QFile file(m_filePath);
        if (file.remove())
            log::info(kComponent, QStringLiteral("Deleted sender graph file on sign out"));
        else
            log::error(kComponent,
                       QStringLiteral("Failed to delete file: %1").arg(file.errorString()));
    }
    log::info(kComponent, QStringLiteral("Cleared all sender data"));
}

void SenderGraph::loadProfiles()
{
    if (!QFile::exists(m_filePath)) {
        log::info(kComponent, QStringLiteral("No existing data file"));
        return;
    }
    QFile file(m_filePath);
    try {
        if (!file.open(QIODevice::ReadOnly))
            throw DecodeError({}, file.errorString());
        const QJsonObject root = json::parseObject(file.readAll());
        QHash<QString, SenderProfile> loaded;
        for (auto it = root.begin(); it != root.end(); ++it) {
            // Errors name the field only: the member name is a sender address.
            if (!it->isObject())
                throw DecodeError({}, QStringLiteral("profile is not an object"));
            loaded.insert(it.key(), SenderProfile::fromJson(it->toObject()));
        }
        m_profiles = std::move(loaded);
        log::info(kComponent, QStringLiteral("Loaded %1 sender profiles").arg(m_profiles.size()));
    } catch (const DecodeError& e) {
        log::error(kComponent, QStringLiteral("Failed to load: %1 (%2)").arg(e.message, e.path));
        file.close();
        moveDamagedFileAside(m_filePath, kComponent);
    }
}

void SenderGraph::saveProfiles()
{
    QJsonObject root;
    for (auto it = m_profiles.cbegin(); it != m_profiles.cend(); ++it)
        root.insert(it.key(), it->toJson());
    const QString error = DebouncedSaver::writeAtomically(
        m_filePath, QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (error.isEmpty())
        log::debug(kComponent, QStringLiteral("Saved %1 profiles").arg(m_profiles.size()));
    else
        log::error(kComponent, QStringLiteral("Failed to save: %1").arg(error));
}

} // namespace ovra
