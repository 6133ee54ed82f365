#pragma once

// An IMAPClient that answers from canned results and records its calls, for the classes
// above the protocol (account manager, source, view model).
#include "Async.h"
#include "IMAPClient.h"

#include <QCoro/QCoroTimer>

namespace ovra::test {

class FakeIMAPClient : public IMAPClient
{
public:
    struct TestCall
    {
        QString host;
        int port;
        IMAPSecurity security;
        QString username;
        QString password;
        CancelToken token;
    };

    /// Results of the next connection tests, in order; the last one repeats.
    QList<IMAPConnectionResult> testResults{IMAPConnectionResult{true}};
    /// What the fetch returns, or the error it throws.
    QList<IMAPEmail> emails;
    std::optional<IMAPConnectionError> fetchError;
    /// How long each connection test takes, unless its token is cancelled first.
    std::chrono::milliseconds testDelay{0};

    QList<TestCall> testCalls;
    QList<QDateTime> fetchSince;

    QCoro::Task<IMAPConnectionResult> testConnection(QString host, int port, IMAPSecurity security,
                                                     QString username, QString password,
                                                     CancelToken token) override
    {
        testCalls.append({host, port, security, username, password, token});
        IMAPConnectionResult result =
            testResults.size() > 1 ? testResults.takeFirst() : testResults.first();
        if (testDelay.count() > 0) {
            const bool slept = co_await async::sleep(testDelay, token);
            if (!slept)
                result = IMAPConnectionResult{.cancelled = true};
        }
        co_return result;
    }

    QCoro::Task<QList<IMAPEmail>> fetchRecentEmails(IMAPAccount, QString, QDateTime since,
                                                    int) override
    {
        fetchSince.append(since);
        co_await QCoro::sleepFor(std::chrono::milliseconds(1)); // a server answers later
        if (fetchError)
            throw *fetchError;
        // A copy, so the next fetch answers the same: co_return moves from a non-const lvalue.
        co_return QList<IMAPEmail>(emails);
    }
};

inline IMAPConnectionResult failedTest(IMAPConnectionError error)
{
    IMAPConnectionResult r;
    r.error = error;
    return r;
}

} // namespace ovra::test
