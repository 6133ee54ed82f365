#include "LocalFeaturePanelViewModel.h"

#include "Async.h"
#include "ClassificationResult.h"
#include "Clock.h"
#include "FullDiskAccessWarningViewModel.h"

#include <QFileInfo>

namespace ovra {

LocalFeaturePanelViewModel::LocalFeaturePanelViewModel(Texts texts, const Clock& clock,
                                                       QObject* parent)
    : QObject(parent), m_texts(std::move(texts)), m_clock(clock)
{}

QStringList LocalFeaturePanelViewModel::privacySymbols() const
{
    return {QStringLiteral("eye.slash"), QStringLiteral("icloud.slash"),
            QStringLiteral("lock.shield"), QStringLiteral("pencil.slash")};
}

QStringList LocalFeaturePanelViewModel::privacyPoints() const
{
    QStringList points = m_texts.privacyPoints;
    // Item details go to the AI service the user set up while AI features are on.
    if (m_aiFeaturesOn && m_aiFeaturesOn() && points.size() > 1)
        points[1] = m_texts.aiPrivacyPoint;
    return points;
}

QString LocalFeaturePanelViewModel::updateNote() const
{
    return tr("This feature may break with future updates of %1.").arg(m_texts.appName);
}

bool LocalFeaturePanelViewModel::statusIsGood() const
{
    const LocalFeatureStatus::Kind kind = status().kind();
    return kind == LocalFeatureStatus::Kind::ready || kind == LocalFeatureStatus::Kind::syncing;
}

QString LocalFeaturePanelViewModel::statusLabel() const
{
    return statusIsGood() ? tr("Enabled") : statusText();
}

QString LocalFeaturePanelViewModel::lastSyncText() const
{
    const std::optional<QDateTime> last = lastSync();
    return last ? shortRelativeTime(*last, m_clock.now()) : QString();
}

bool LocalFeaturePanelViewModel::showAccessWarning() const
{
    return status().kind() == LocalFeatureStatus::Kind::noAccess;
}

QString LocalFeaturePanelViewModel::errorText() const
{
    return showAccessWarning() ? QString() : lastError().value_or(QString());
}

bool LocalFeaturePanelViewModel::showDataManagement() const
{
    return count() > 0 || hasConsent();
}

QString LocalFeaturePanelViewModel::storedText() const
{
    return count() >= 1 ? QString::number(count()) + m_texts.storedSuffix : QString();
}

void LocalFeaturePanelViewModel::requestEnable()
{
    setFlag(m_showConsentDialog, true);
}

void LocalFeaturePanelViewModel::consent()
{
    setFlag(m_showConsentDialog, false);
    async::spawn(this, runEnable(), QStringLiteral("enable"));
}

void LocalFeaturePanelViewModel::cancelConsent()
{
    setFlag(m_showConsentDialog, false);
}

void LocalFeaturePanelViewModel::syncNow()
{
    async::spawn(this, runSync(), QStringLiteral("sync"));
}

void LocalFeaturePanelViewModel::disable()
{
    runDisable();
}

void LocalFeaturePanelViewModel::requestDelete()
{
    setFlag(m_showDeleteConfirmation, true);
}

void LocalFeaturePanelViewModel::confirmDelete()
{
    setFlag(m_showDeleteConfirmation, false);
    runDelete();
}

void LocalFeaturePanelViewModel::cancelDelete()
{
    setFlag(m_showDeleteConfirmation, false);
}

void LocalFeaturePanelViewModel::openAccessSettings()
{
    const QString path = databasePath();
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
