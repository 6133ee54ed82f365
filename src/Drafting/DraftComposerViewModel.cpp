#include "DraftComposerViewModel.h"

#include "Async.h"
#include "CachedDraft.h"
#include "DraftCache.h"
#include "GmailAPIClient.h"
#include "GmailMessageReader.h"
#include "Json.h"
#include "Log.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

namespace ovra {

namespace {

const QString kComponent = QStringLiteral("DraftComposerViewModel");

QString describe(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

// An address list names several mailboxes when a comma outside quotes and angle brackets is
// followed by another address; "Doe, Jo" <jo@x.org> is one.
bool namesSeveralMailboxes(const QString& header)
{
    bool quoted = false;
    int angle = 0;
    for (qsizetype i = 0; i < header.size(); ++i) {
        const QChar c = header[i];
        if (quoted) {
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('"'))
                quoted = false;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char('<')) {
            ++angle;
        } else if (c == QLatin1Char('>') && angle > 0) {
            --angle;
        } else if (c == QLatin1Char(',') && angle == 0) {
            return header.indexOf(QLatin1Char('@'), i) > i;
        }
    }
    return false;
}

} // namespace

DraftComposerViewModel::DraftComposerViewModel(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_aiAvailable(m_services.aiAvailable())
{}

void DraftComposerViewModel::open()
{
    if (m_pendingSignal)
        async::spawn(this, load(*std::exchange(m_pendingSignal, std::nullopt)),
                     QStringLiteral("load draft composer"));
}

void DraftComposerViewModel::requestGenerate()
{
    async::spawn(this, generateDraft(), QStringLiteral("generate draft"));
}

void DraftComposerViewModel::requestModification(const QString& modification)
{
    if (const auto m = draftModificationFromRawValue(modification))
        async::spawn(this, applyModification(*m), QStringLiteral("modify draft"));
}

void DraftComposerViewModel::requestSave()
{
    async::spawn(this, saveDraft(), QStringLiteral("save draft"));
}

QCoro::Task<> DraftComposerViewModel::load(Signal signal)
{
    m_signal = signal;
    const std::optional<QUuid> accountId = json::parseUuid(signal.key.accountId);
    if (!accountId) {
        setState(State::error, QStringLiteral("Invalid account ID"));
        co_return;
    }
    m_accountId = accountId;
    if (const std::optional<CachedDraft> cached = m_services.cache.cachedDraft(signal.id())) {
        setToAddress(cached->to);
        m_ccAddress = cached->cc.value_or(QString());
        setSubject(cached->subject);
        setDraftBody(cached->body);
        setState(State::ready);
    } else {
        setState(State::loadingEmail);
    }
    co_await loadEmail(signal.sourceId, *accountId);
}

// The model goes with its sheet and the work with the session: after each wait nothing is
// touched once the sheet is gone or the user signed out.
QCoro::Task<> DraftComposerViewModel::loadEmail(QString messageId, QUuid accountId)
{
    QPointer<DraftComposerViewModel> self(this);
    const SessionScope scope = m_services.session();
    try {
        GmailFullMessage email =
            co_await gmailClient(accountId).getMessage(messageId, scope.token());
        if (!self || !scope.isActive())
            co_return;
        m_originalEmail = std::move(email);
        notify(&DraftComposerViewModel::originalEmailChanged);
        setToAddress(replyAddress(*m_originalEmail));
        setSubject(replySubject(m_originalEmail->subject));
        if (m_draftBody.isEmpty())
            setState(State::ready);
    } catch (const std::exception& e) {
        if (!self || !scope.isActive())
            co_return;
        log::info(kComponent, QStringLiteral("Failed to load email: ") + describe(e));
        setState(State::error, QStringLiteral("Failed to load email: ") + describe(e));
    }
}

QCoro::Task<> DraftComposerViewModel::generateDraft()
{
    if (!m_originalEmail) {
        setState(State::error, QStringLiteral("Email not loaded"));
        co_return;
    }
    const SessionScope scope = m_services.session();
    setState(State::generatingDraft);
    const std::optional<QString> intent =
        m_userIntent.isEmpty() ? std::nullopt : std::optional(m_userIntent);
    co_await writeDraft(
        scope, m_services.drafting.generateReply(*m_originalEmail, m_tone, m_length, intent),
        QStringLiteral("Failed to generate draft: "));
}

QCoro::Task<> DraftComposerViewModel::applyModification(DraftModification modification)
{
    if (!m_originalEmail || m_draftBody.isEmpty())
        co_return;
    const SessionScope scope = m_services.session();
    setState(State::generatingDraft);
    co_await writeDraft(
        scope, m_services.drafting.modifyDraft(m_draftBody, *m_originalEmail, modification),
        QStringLiteral("Failed to apply modification: "));
}

// A reply that arrives after the sheet closed still reaches the item's cached draft, with the
// recipient and subject the sheet showed when it was asked for; after a sign-out it reaches
// nothing, so the wiped cache stays empty.
QCoro::Task<> DraftComposerViewModel::writeDraft(SessionScope scope, QCoro::Task<QString> request,
                                                 QString failureLog)
{
    QPointer<DraftComposerViewModel> self(this);
    DraftCache& cache = m_services.cache;
    const std::optional<QString> key = itemKey();
    CachedDraft fields = currentFields();
    QString answer;
    try {
        answer = co_await std::move(request);
    } catch (const std::exception& e) {
        if (!self || !scope.isActive())
            co_return;
        log::info(kComponent, failureLog + describe(e));
        setState(State::error, describe(e));
        co_return;
    }
    if (!scope.isActive())
        co_return;
    if (!self) {
        if (key) {
            fields.body = answer;
            cache.insert(*key, fields);
        }
        co_return;
    }
    setDraftBody(answer);
    setState(State::ready);
    cacheCurrentDraft();
}

QCoro::Task<> DraftComposerViewModel::saveDraft()
{
    if (!m_accountId || m_draftBody.isEmpty())
        co_return;
    const SessionScope scope = m_services.session();
    setState(State::savingDraft);
    GmailDraft draft = m_originalEmail ? replyDraft(*m_originalEmail) : GmailDraft{};
    draft.to = m_toAddress;
    draft.cc = m_ccAddress.isEmpty() ? std::nullopt : std::optional(m_ccAddress);
    draft.subject = m_subject;
    draft.body = m_draftBody;
    QPointer<DraftComposerViewModel> self(this);
    DraftCache& cache = m_services.cache;
    const std::optional<QString> key = itemKey();
    QString id;
    try {
        id = co_await gmailClient(*m_accountId).createDraft(std::move(draft), scope.token());
    } catch (const std::exception& e) {
        if (!self || !scope.isActive())
            co_return;
        log::info(kComponent, QStringLiteral("Failed to save draft: ") + describe(e));
        setState(State::error, QStringLiteral("Failed to save draft: ") + describe(e));
        co_return;
    }
    if (!scope.isActive())
        co_return;
    // Saved in Gmail: the cached copy has served its purpose, whether or not the sheet is open.
    if (key)
        cache.remove(*key);
    log::info(kComponent, QStringLiteral("Saved draft: ") + id);
    if (!self)
        co_return;
    setSavedDraftId(id);
    setState(State::ready);
}

void DraftComposerViewModel::copyToClipboard()
{
    QGuiApplication::clipboard()->setText(m_draftBody);
    setHasCopied(true);
    QTimer::singleShot(m_copiedDuration, this, [this] { setHasCopied(false); });
}

void DraftComposerViewModel::cacheCurrentDraft()
{
    if (const std::optional<QString> key = itemKey())
        m_services.cache.insert(*key, currentFields());
}

std::optional<QString> DraftComposerViewModel::itemKey() const
{
    if (!m_signal)
        return std::nullopt;
    return m_signal->id();
}

CachedDraft DraftComposerViewModel::currentFields() const
{
    return {m_toAddress, m_ccAddress.isEmpty() ? std::nullopt : std::optional(m_ccAddress),
            m_subject, m_draftBody};
}

GmailAPIClient DraftComposerViewModel::gmailClient(const QUuid& accountId) const
{
    return GmailAPIClient(accountId, m_services.googleKeychain, m_services.http,
                          m_services.gmailBaseUrl);
}

QString DraftComposerViewModel::replySubject(const QString& subject)
{
    if (subject.startsWith(QStringLiteral("re:"), Qt::CaseInsensitive))
        return subject;
    return QStringLiteral("Re: ") + subject;
}

QString DraftComposerViewModel::replyAddress(const GmailFullMessage& email)
{
    const QString header =
        email.replyTo && !email.replyTo->trimmed().isEmpty() ? *email.replyTo : email.from;
    // A list goes whole: the sender asked for the reply to reach every one of them.
    if (namesSeveralMailboxes(header))
        return header.trimmed();
    return gmail::extractEmailAddress(header).value_or(header);
}

// RFC 5322 section 3.6.4: a reply names the message it answers by that message's own
// Message-ID, and its References are the parent's References followed by that id.
GmailDraft DraftComposerViewModel::replyDraft(const GmailFullMessage& email)
{
    GmailDraft draft;
    draft.threadId = email.threadId;
    const std::optional<QString> id = email.internetMessageId;
    if (id && !id->trimmed().isEmpty()) {
        draft.inReplyTo = id->trimmed();
        const QString parents = email.references.value_or(QString()).trimmed();
        draft.references =
            parents.isEmpty() ? *draft.inReplyTo : parents + QLatin1Char(' ') + *draft.inReplyTo;
    } else {
        draft.references = email.references;
    }
    return draft;
}

QString DraftComposerViewModel::stateName() const
{
    switch (m_state) {
    case State::idle:
        return QStringLiteral("idle");
    case State::loadingEmail:
        return QStringLiteral("loadingEmail");
    case State::generatingDraft:
        return QStringLiteral("generatingDraft");
    case State::ready:
        return QStringLiteral("ready");
    case State::savingDraft:
        return QStringLiteral("savingDraft");
    case State::error:
        return QStringLiteral("error");
    }
    return {};
}

bool DraftComposerViewModel::isBusy() const
{
    return m_state == State::loadingEmail || m_state == State::generatingDraft ||
           m_state == State::savingDraft;
}

bool DraftComposerViewModel::canSave() const
{
    return !m_draftBody.isEmpty() && !m_toAddress.isEmpty() && !isBusy();
}

QStringList DraftComposerViewModel::tones()
{
    QStringList out;
    for (DraftingService::Tone t : allTones())
        out.append(rawValue(t));
    return out;
}

QStringList DraftComposerViewModel::lengths()
{
    QStringList out;
    for (DraftingService::Length l : allLengths())
        out.append(rawValue(l));
    return out;
}

QStringList DraftComposerViewModel::modifications()
{
    QStringList out;
    for (DraftModification m : allDraftModifications())
        out.append(rawValue(m));
    return out;
}

void DraftComposerViewModel::notify(void (DraftComposerViewModel::*signal)())
{
    Q_EMIT(this->*signal)();
    if (canSave() != m_canSave) {
        m_canSave = canSave();
        Q_EMIT canSaveChanged();
    }
}

void DraftComposerViewModel::setState(State state, const QString& errorMessage)
{
    if (state == m_state && errorMessage == m_errorMessage)
        return;
    m_state = state;
    m_errorMessage = errorMessage;
    notify(&DraftComposerViewModel::stateChanged);
    refreshAIAvailable();
}

void DraftComposerViewModel::refreshAIAvailable()
{
    const bool available = m_services.aiAvailable();
    if (available == m_aiAvailable)
        return;
    m_aiAvailable = available;
    notify(&DraftComposerViewModel::aiAvailableChanged);
}

void DraftComposerViewModel::setToAddress(const QString& to)
{
    if (to == m_toAddress)
        return;
    m_toAddress = to;
    notify(&DraftComposerViewModel::toAddressChanged);
}

void DraftComposerViewModel::setSubject(const QString& subject)
{
    if (subject == m_subject)
        return;
    m_subject = subject;
    notify(&DraftComposerViewModel::subjectChanged);
}

void DraftComposerViewModel::setDraftBody(const QString& body)
{
    if (body == m_draftBody)
        return;
    m_draftBody = body;
    notify(&DraftComposerViewModel::draftBodyChanged);
}

void DraftComposerViewModel::setUserIntent(const QString& intent)
{
    if (intent == m_userIntent)
        return;
    m_userIntent = intent;
    notify(&DraftComposerViewModel::userIntentChanged);
}

void DraftComposerViewModel::setSelectedTone(DraftingService::Tone tone)
{
    if (tone == m_tone)
        return;
    m_tone = tone;
    notify(&DraftComposerViewModel::selectedToneChanged);
}

void DraftComposerViewModel::setSelectedToneName(const QString& raw)
{
    if (const auto tone = toneFromRawValue(raw))
        setSelectedTone(*tone);
}

void DraftComposerViewModel::setSelectedLength(DraftingService::Length length)
{
    if (length == m_length)
        return;
    m_length = length;
    notify(&DraftComposerViewModel::selectedLengthChanged);
}

void DraftComposerViewModel::setSelectedLengthName(const QString& raw)
{
    if (const auto length = lengthFromRawValue(raw))
        setSelectedLength(*length);
}

void DraftComposerViewModel::setHasCopied(bool copied)
{
    if (copied == m_hasCopied)
        return;
    m_hasCopied = copied;
    notify(&DraftComposerViewModel::hasCopiedChanged);
}

void DraftComposerViewModel::setSavedDraftId(const QString& id)
{
    if (m_savedDraftId == id)
        return;
    m_savedDraftId = id;
    notify(&DraftComposerViewModel::savedDraftIdChanged);
}

} // namespace ovra
