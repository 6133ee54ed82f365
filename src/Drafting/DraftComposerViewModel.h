#pragma once

#include "DraftingService.h"
#include "GmailDraft.h"
#include "GmailFullMessage.h"
#include "SessionScope.h"
#include "Signal.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QUuid>
#include <chrono>
#include <functional>
#include <optional>

namespace ovra {

class DraftCache;
class GmailAPIClient;
struct CachedDraft;
class GoogleKeychainManager;

/// The reply composer of one Gmail item, for the life of its sheet: loads the message (and a
/// draft cached for the item), has the drafting service write or rewrite the reply on request,
/// copies it and saves it as a Gmail draft in the message's thread.
class DraftComposerViewModel : public QObject
{
    Q_OBJECT
    /// "idle", "loadingEmail", "generatingDraft", "ready", "savingDraft" or "error".
    Q_PROPERTY(QString state READ stateName NOTIFY stateChanged)
    /// The text of the error state; empty otherwise.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY stateChanged)
    Q_PROPERTY(QString toAddress READ toAddress NOTIFY toAddressChanged)
    Q_PROPERTY(QString subject READ subject NOTIFY subjectChanged)
    Q_PROPERTY(QString draftBody READ draftBody WRITE setDraftBody NOTIFY draftBodyChanged)
    Q_PROPERTY(QString userIntent READ userIntent WRITE setUserIntent NOTIFY userIntentChanged)
    /// Raw values of the tone and the length.
    Q_PROPERTY(QString selectedTone READ selectedToneName WRITE setSelectedToneName NOTIFY
                   selectedToneChanged)
    Q_PROPERTY(QString selectedLength READ selectedLengthName WRITE setSelectedLengthName NOTIFY
                   selectedLengthChanged)
    /// Empty until a draft was saved from this sheet.
    Q_PROPERTY(QString savedDraftId READ savedDraftId NOTIFY savedDraftIdChanged)
    Q_PROPERTY(bool hasCopied READ hasCopied NOTIFY hasCopiedChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY canSaveChanged)
    Q_PROPERTY(bool hasOriginalEmail READ hasOriginalEmail NOTIFY originalEmailChanged)
    /// The AI switch and the key, read again at each change of state and of the switch.
    Q_PROPERTY(bool aiAvailable READ aiAvailable NOTIFY aiAvailableChanged)
    Q_PROPERTY(QStringList tones READ tones CONSTANT)
    Q_PROPERTY(QStringList lengths READ lengths CONSTANT)
    Q_PROPERTY(QStringList modifications READ modifications CONSTANT)

public:
    enum class State
    {
        idle,
        loadingEmail,
        generatingDraft,
        ready,
        savingDraft,
        error,
    };

    /// What the composer works with; all of it outlives the model.
    struct Services
    {
        const DraftingService& drafting;
        DraftCache& cache;
        GoogleKeychainManager& googleKeychain;
        HttpClient& http;
        QString gmailBaseUrl;
        /// True while the AI may be used (the switch is on and a key is there).
        std::function<bool()> aiAvailable;
        /// The signed-in user's scope; what a request brings back after it ended is dropped.
        std::function<SessionScope()> session;
    };

    static constexpr std::chrono::milliseconds kCopiedDuration{2000};

    explicit DraftComposerViewModel(Services services, QObject* parent = nullptr);

    /// The item the sheet was opened for; open() loads it.
    void setItem(Signal signal) { m_pendingSignal = std::move(signal); }
    /// The sheet came on screen: loads the item given to setItem().
    Q_INVOKABLE void open();
    Q_INVOKABLE void requestGenerate();
    /// `modification` is a raw value; any other text does nothing.
    Q_INVOKABLE void requestModification(const QString& modification);
    Q_INVOKABLE void requestSave();
    Q_INVOKABLE void copyToClipboard();

    QCoro::Task<> load(Signal signal);
    QCoro::Task<> loadEmail(QString messageId, QUuid accountId);
    QCoro::Task<> generateDraft();
    QCoro::Task<> applyModification(DraftModification modification);
    QCoro::Task<> saveDraft();
    /// Stores the current fields as the item's cached draft.
    void cacheCurrentDraft();

    State state() const { return m_state; }
    QString stateName() const;
    QString errorMessage() const { return m_errorMessage; }
    bool isBusy() const;
    QString toAddress() const { return m_toAddress; }
    QString ccAddress() const { return m_ccAddress; }
    QString subject() const { return m_subject; }
    QString draftBody() const { return m_draftBody; }
    void setDraftBody(const QString& body);
    QString userIntent() const { return m_userIntent; }
    void setUserIntent(const QString& intent);
    void setSelectedTone(DraftingService::Tone tone);
    QString selectedToneName() const { return rawValue(m_tone); }
    void setSelectedToneName(const QString& raw);
    void setSelectedLength(DraftingService::Length length);
    QString selectedLengthName() const { return rawValue(m_length); }
    void setSelectedLengthName(const QString& raw);
    QString savedDraftId() const { return m_savedDraftId.value_or(QString()); }
    bool hasCopied() const { return m_hasCopied; }
    bool canSave() const;
    bool hasOriginalEmail() const { return m_originalEmail.has_value(); }
    bool aiAvailable() const { return m_aiAvailable; }
    /// Reads the switch and the key again (a keychain lookup, so not at every keystroke).
    void refreshAIAvailable();
    static QStringList tones();
    static QStringList lengths();
    static QStringList modifications();

    /// "Re: " before a subject that does not start with "re:" in any case.
    static QString replySubject(const QString& subject);
    /// The address a reply to `email` goes to: its Reply-To when it has one, else its From; a
    /// list of several mailboxes is kept whole.
    static QString replyAddress(const GmailFullMessage& email);
    /// A draft in `email`'s thread whose In-Reply-To and References name `email`.
    static GmailDraft replyDraft(const GmailFullMessage& email);

    /// Tests shorten the copy confirmation.
    void setCopiedDuration(std::chrono::milliseconds duration) { m_copiedDuration = duration; }

Q_SIGNALS:
    void stateChanged();
    void toAddressChanged();
    void subjectChanged();
    void draftBodyChanged();
    void userIntentChanged();
    void selectedToneChanged();
    void selectedLengthChanged();
    void savedDraftIdChanged();
    void hasCopiedChanged();
    void canSaveChanged();
    void originalEmailChanged();
    void aiAvailableChanged();

private:
    GmailAPIClient gmailClient(const QUuid& accountId) const;
    /// Runs a drafting request and puts its answer in the editor, or the error in the state.
    QCoro::Task<> writeDraft(SessionScope scope, QCoro::Task<QString> request, QString failureLog);
    std::optional<QString> itemKey() const;
    CachedDraft currentFields() const;
    void setState(State state, const QString& errorMessage = {});
    void setToAddress(const QString& to);
    void setSubject(const QString& subject);
    void setHasCopied(bool copied);
    void setSavedDraftId(const QString& id);
    /// Emits `signal`, and canSaveChanged when the change moved it.
    void notify(void (DraftComposerViewModel::*signal)());

    Services m_services;
    State m_state = State::idle;
    QString m_errorMessage;
    QString m_toAddress;
    QString m_ccAddress;
    QString m_subject;
    QString m_draftBody;
    QString m_userIntent;
    DraftingService::Tone m_tone = DraftingService::Tone::professional;
    DraftingService::Length m_length = DraftingService::Length::medium;
    std::optional<QString> m_savedDraftId;
    bool m_hasCopied = false;
    bool m_canSave = false;
    bool m_aiAvailable = false;
    std::optional<GmailFullMessage> m_originalEmail;
    std::optional<Signal> m_signal;
    std::optional<Signal> m_pendingSignal;
    std::optional<QUuid> m_accountId;
    std::chrono::milliseconds m_copiedDuration = kCopiedDuration;
};

} // namespace ovra
