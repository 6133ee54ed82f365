#include "LocalFeaturePanelViewModel.h"

#include "Async.h"
#include "ClassificationResult.h"
#include "Clock.h"
#include "LocalDatabaseFeature.h"

#include <QFileInfo>

namespace ovra {
namespace {

// The panel drops the result: the feature publishes what it became.
QCoro::Task<> enableFeature(LocalDatabaseFeature& feature)
{
    co_await feature.enable();
}

} // namespace

LocalFeaturePanelViewModel::LocalFeaturePanelViewModel(Texts texts, LocalDatabaseFeature& feature,
                                                       QObject* parent)
    : QObject(parent), m_texts(std::move(texts)), m_feature(feature)
{
    m_consentDialog.setSubject(m_texts.subject);
    m_accessWarning.setAppName(m_texts.appName);
    connect(&m_consentDialog, &ConsentDialogViewModel::consented, this,
            &LocalFeaturePanelViewModel::consent);
    connect(&m_consentDialog, &ConsentDialogViewModel::cancelled, this,
            &LocalFeaturePanelViewModel::cancelConsent);
    connect(&m_accessWarning, &FullDiskAccessWarningViewModel::openSettingsRequested, this,
            &LocalFeaturePanelViewModel::openAccessSettings);
    connect(&feature, &LocalDatabaseFeature::changed, this, &LocalFeaturePanelViewModel::changed);
}

QStringList LocalFeaturePanelViewModel::privacySymbols() const
{
    return {QStringLiteral("eye.slash"), QStringLiteral("icloud.slash"),
            QStringLiteral("lock.shield"), QStringLiteral("pencil.slash")};
}

QStringList LocalFeaturePanelViewModel::privacyPoints() const
{
    QStringList points = m_texts.privacyPoints;
    if (m_aiFeaturesOn && m_aiFeaturesOn() && points.size() > 1)
        points[1] = m_texts.aiPrivacyPoint;
    return points;
}

QString LocalFeaturePanelViewModel::updateNote() const
{
    return tr("This feature may break with future updates of %1.").arg(m_texts.appName);
}

bool LocalFeaturePanelViewModel::isEnabled() const
{
    return m_feature.isSwitchedOn();
}

bool LocalFeaturePanelViewModel::statusIsGood() const
{
    const LocalFeatureStatus::Kind kind = m_feature.statusKind();
    return kind == LocalFeatureStatus::Kind::ready || kind == LocalFeatureStatus::Kind::syncing;
}

QString LocalFeaturePanelViewModel::statusLabel() const
{
    return statusIsGood() ? tr("Enabled") : m_feature.statusText();
}

bool LocalFeaturePanelViewModel::isSyncing() const
{
    return m_feature.isSyncing();
}

QString LocalFeaturePanelViewModel::countValue() const
{
    return QString::number(m_feature.messageCount());
}

QString LocalFeaturePanelViewModel::lastSyncText() const
{
    const std::optional<QDateTime> last = m_feature.lastSyncTime();
    return last ? shortRelativeTime(*last, m_feature.clock().now()) : QString();
}

bool LocalFeaturePanelViewModel::showAccessWarning() const
{
    return m_feature.statusKind() == LocalFeatureStatus::Kind::noAccess;
}

QString LocalFeaturePanelViewModel::errorText() const
{
    return showAccessWarning() ? QString() : m_feature.lastError().value_or(QString());
}

bool LocalFeaturePanelViewModel::showDataManagement() const
{
    return m_feature.messageCount() > 0 || m_feature.hasUserConsent();
}

QString LocalFeaturePanelViewModel::storedText() const
{
    const int count = m_feature.messageCount();
    return count >= 1 ? m_texts.storedFormat.arg(count) : QString();
}

QString LocalFeaturePanelViewModel::databasePath() const
{
    return m_feature.databasePath();
}

void LocalFeaturePanelViewModel::setDatabasePath(const QString& path)
{
    m_feature.setDatabasePath(path);
}

void LocalFeaturePanelViewModel::setAIFeaturesOn(std::function<bool()> on)
{
    m_aiFeaturesOn = on;
    m_consentDialog.setAIFeaturesOn(std::move(on));
}

void LocalFeaturePanelViewModel::requestEnable()
{
    setFlag(m_showConsentDialog, true);
}

void LocalFeaturePanelViewModel::consent()
{
    if (!m_showConsentDialog)
        return;
    setFlag(m_showConsentDialog, false);
    async::spawn(this, enableFeature(m_feature), QStringLiteral("enable"));
}

void LocalFeaturePanelViewModel::cancelConsent()
{
    setFlag(m_showConsentDialog, false);
}

void LocalFeaturePanelViewModel::syncNow()
{
    async::spawn(this, m_feature.sync(), QStringLiteral("sync"));
}

void LocalFeaturePanelViewModel::disable()
{
    m_feature.disable();
}

void LocalFeaturePanelViewModel::requestDelete()
{
    setFlag(m_showDeleteConfirmation, true);
}

void LocalFeaturePanelViewModel::confirmDelete()
{
    if (!m_showDeleteConfirmation)
        return;
    setFlag(m_showDeleteConfirmation, false);
    m_feature.deleteAllData();
}

void LocalFeaturePanelViewModel::cancelDelete()
{
    setFlag(m_showDeleteConfirmation, false);
}

void LocalFeaturePanelViewModel::openAccessSettings()
{
    const QString path = m_feature.databasePath();
    if (!path.isEmpty())
        FullDiskAccessWarningViewModel::openFullDiskAccessSettings(QFileInfo(path).absolutePath());
}

void LocalFeaturePanelViewModel::setFlag(bool& flag, bool value)
{
    if (flag == value)
        return;
    flag = value;
    Q_EMIT changed();
}

} // namespace ovra
