#include "ConnectionGuard.h"

#include "AddressBacklogs.h"
#include "AddressCounts.h"
#include "PausableSocket.h"
#include "RequestHead.h"
#include "WriteBacklog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <sys/socket.h>
#include <utility>

namespace ovra::server {

namespace {
/// Requests of one connection let through and not answered yet: answers wait for those before
/// them, so each one past the first may be held in memory.
constexpr qsizetype kMaxWaitingRequests = 32;
} // namespace

ConnectionGuard::ConnectionGuard(PausableSocket* socket, const ConnectionLimits& limits,
                                 std::shared_ptr<AddressCounts> counts,
                                 std::shared_ptr<AddressBacklogs> backlogs)
    : QObject(socket), m_socket(socket), m_limits(limits), m_counts(std::move(counts)),
      m_backlogs(std::move(backlogs))
{
    m_socket->setReadBound(HeadReader::kMaxBytes + m_limits.maxBodyBytes);
    m_idle.setSingleShot(true);
    m_idle.setInterval(m_limits.idleMs);
    connect(&m_idle, &QTimer::timeout, this, [this] {
        // What the client left untaken goes with the connection, not to the kernel to keep.
        if (m_backlog->untaken() > 0)
            m_socket->resetOnClose();
        m_socket->abort();
    });
    connect(socket, &QTcpSocket::bytesWritten, &m_idle, qOverload<>(&QTimer::start));
    m_idle.start();
    m_backlog = WriteBacklog::watch(socket, socket, m_limits.backlog);
    // Queued: the socket may report what it wrote while an answer is being written.
    connect(m_backlog, &WriteBacklog::drained, this, &ConnectionGuard::writeReadyAnswers,
            Qt::QueuedConnection);
    // Another connection of the address passed its budget.
    connect(m_backlog, &WriteBacklog::pressed, this, &ConnectionGuard::holdReading);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &ConnectionGuard::deadlinePassed);
    // The first head is due from the accept on, so a silent connection counts too.
    startDeadline(std::chrono::milliseconds(m_limits.headMs));
    // Runs ahead of the HTTP layer at every read, also those it asks for itself while bytes of
    // later requests wait.
    connect(socket, &QTcpSocket::readyRead, this, [this] {
        // What follows an upgrade is WebSocket frames, which are not judged; they are hidden
        // as the rest while reading is held, until the HTTP layer hands the connection on.
        if (m_phase != Phase::Upgraded) {
            // The HTTP layer reads at its own pace; only what came since its last read is new.
            const qint64 available = m_socket->buffered();
            const qint64 fresh = available - std::min(m_unread, available);
            m_received += fresh;
            m_unread = available;
            if (m_phase == Phase::Stopping) {
                stopAt(m_stopAt);
            } else {
                m_idle.start();
                judge(QByteArrayView(m_socket->peek(available)).sliced(available - fresh));
            }
        }
        // Held from when more than the bound waits until the hidden bytes are given back, even
        // once less waits: the HTTP layer may not read what came after them first.
        if (m_holding || m_backlog->held())
            holdReading();
    });
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        if (!m_countedAs.isEmpty())
            m_counts->release(std::exchange(m_countedAs, {}));
    });
}

ConnectionGuard::~ConnectionGuard()
{
    if (!m_countedAs.isEmpty())
        m_counts->release(m_countedAs);
}

void ConnectionGuard::start()
{
    connect(m_socket, &QTcpSocket::readyRead, this, [this] { m_unread = m_socket->buffered(); });
    // A proxy's connections carry many clients: each is counted once its head names it.
    const QHostAddress peer = m_socket->peerAddress();
    if (!m_limits.proxy.forwards(peer))
        countAs(peer.toString());
}

ConnectionGuard* ConnectionGuard::of(QTcpSocket* socket)
{
    return socket ? socket->findChild<ConnectionGuard*>(QString(), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

void ConnectionGuard::handshakeDone()
{
    stopDeadline();
    // Its new owner holds its reading, and follows what is read: hiding bytes from it would
    // show them to it twice. No answers of the guard's are left to write.
    disconnect(m_backlog, nullptr, this, nullptr);
}

qint64 ConnectionGuard::takeTurn()
{
    return m_turnsTaken++;
}

void ConnectionGuard::answer(qint64 turn, qint64 bytes, Writer write)
{
    const qint64 at = turn - m_firstTurn;
    if (at < 0 || at >= qint64(m_turns.size()))
        return;
    m_turns[at].write = std::move(write);
    m_turns[at].bytes = bytes;
    writeReadyAnswers();
    // Answers worked out ahead of a client taking none count against its ceiling too.
    m_backlog->holdsBack(heldBack());
}

qint64 ConnectionGuard::heldBack() const
{
    qint64 bytes = 0;
    for (const Turn& turn : m_turns)
        bytes += turn.bytes;
    return bytes;
}

void ConnectionGuard::writeReadyAnswers()
{
    // While the client is behind, answers wait here: one taking none holds the server to the
    // bound, a write past it, and the answers waiting, up to the ceiling. Writing an answer made
    // already only moves it; more of one made as the client takes it waits as well while the
    // client's address is past its budget.
    while (!m_turns.empty() && m_turns.front().write && !m_backlog->full()) {
        Turn& front = m_turns.front();
        if (front.begun && m_backlog->held())
            break;
        front.begun = true;
        const std::optional<qint64> rest = front.write(front.framing);
        front.bytes = rest.value_or(0);
        if (rest) {
            m_backlog->holdsBack(heldBack());
            continue;
        }
        const Framing framing = front.framing;
        m_turns.pop_front();
        ++m_firstTurn;
        m_backlog->holdsBack(heldBack());
        if (framing.cutShort) {
            m_turns.clear();
            stopReading();
            resetConnection();
            return;
        }
        if (!framing.keepAlive) {
            m_turns.clear();
            stopReading();
            closeOnceTaken();
            return;
        }
    }
    if (m_backlog->held())
        holdReading();
    else
        releaseReading();
}

void ConnectionGuard::closeOnceTaken()
{
    // Closed now, the socket would leave what its client has not taken to the kernel, where
    // nothing counts or judges it, and give the address's share of connections back for more.
    // The answers end with a FIN instead, and the connection stays, counted and judged as any,
    // until its client has taken them or closes, is dropped for taking nothing, or idles out.
    // One counted against no address has no share to hold.
    if (m_countedAs.isEmpty()) {
        m_socket->disconnectFromHost();
        return;
    }
    // Nothing more is read, so what the client sends meanwhile costs nothing: it waits in the
    // kernels. A reset of the client's would then show to no read: the kernel's state tells.
    disconnect(m_socket, &QTcpSocket::readyRead, this, nullptr);
    m_socket->pause();
    connect(m_socket, &QTcpSocket::bytesWritten, this, &ConnectionGuard::closeIfTaken);
    // The kernel tells of no acknowledgement: the backlog looks for it while its queue holds some.
    connect(m_backlog, &WriteBacklog::queueLooked, this, &ConnectionGuard::closeIfTaken);
    closeIfTaken();
}

void ConnectionGuard::closeIfTaken()
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    // What the client was sent will never be taken; its kernel dropped it already.
    if (m_socket->resetByPeer()) {
        m_socket->abort();
        return;
    }
    if (m_socket->bytesToWrite() > 0)
        return;
    if (!std::exchange(m_writingEnded, true)) {
        ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
        // The FIN waits in the kernel's send queue until acknowledged, looked at as the rest.
        m_backlog->recount();
    }
    // The client's TCP stack holds all of it, the FIN too: closing can lose it nothing.
    if (m_backlog->untaken() == 0)
        m_socket->disconnectFromHost();
}

void ConnectionGuard::deadlinePassed()
{
    // A connection with no byte of a request may have been opened ahead of one its client
    // writes just now, which would take a 408 for its answer: it is closed unanswered.
    if (m_phase == Phase::Head && !m_head.begun() && m_turns.empty()) {
        stopReading();
        m_socket->disconnectFromHost();
        return;
    }
    refuse("408 Request Timeout", "The request did not arrive in time");
}

void ConnectionGuard::holdReading()
{
    if (m_phase == Phase::Stopped)
        return;
    // The socket takes nothing more from the kernel, whose full buffers then stop the client;
    // the memory the client holds is the bound, one answer past it and the read buffer.
    if (!m_holding) {
        m_holding = true;
        m_socket->pause();
        // What does not come now is no slowness of the client's.
        if (m_deadline.isActive()) {
            m_deadlineLeft = std::chrono::milliseconds(m_deadline.remainingTime());
            m_deadline.stop();
        }
    }
    // The HTTP layer reads a head without asking what waits, so what the buffer holds is hidden
    // from it behind a read transaction (its own, when it has begun one): read there, the bytes
    // stay in the buffer, and rolling the transaction back gives them back.
    const qint64 visible = m_socket->buffered();
    if (visible == 0)
        return;
    if (!m_socket->isTransactionStarted())
        m_socket->startTransaction();
    m_hidden += m_socket->skip(visible);
    m_unread = 0;
}

void ConnectionGuard::releaseReading()
{
    if (!m_holding)
        return;
    m_holding = false;
    if (m_hidden > 0) {
        m_socket->rollbackTransaction();
        // The part of a request the HTTP layer had read in its own transaction stays read.
        const qint64 readByLayer = m_socket->buffered() - std::exchange(m_hidden, 0);
        if (readByLayer > 0) {
            m_socket->startTransaction();
            m_socket->skip(readByLayer);
        }
    }
    m_unread = m_socket->buffered();
    if (const auto left = std::exchange(m_deadlineLeft, std::nullopt))
        m_deadline.start(*left);
    m_socket->resume();
}

void ConnectionGuard::startDeadline(std::chrono::milliseconds due)
{
    if (m_holding) {
        m_deadlineLeft = due;
        return;
    }
    m_deadline.start(due);
}

void ConnectionGuard::stopDeadline()
{
    m_deadline.stop();
    m_deadlineLeft.reset();
}

qint64 ConnectionGuard::unreadByLayer() const
{
    return m_socket->buffered() + m_hidden;
}

void ConnectionGuard::judge(QByteArrayView data)
{
    while (!data.isEmpty() && (m_phase == Phase::Head || m_phase == Phase::Body)) {
        if (m_phase == Phase::Head) {
            data = takeHead(data);
            continue;
        }
        const qint64 taken = std::min<qint64>(m_bodyLeft, data.size());
        m_bodyLeft -= taken;
        m_judged += taken;
        data = data.sliced(taken);
        if (m_bodyLeft == 0)
            nextRequest();
    }
}

QByteArrayView ConnectionGuard::takeHead(QByteArrayView data)
{
    const qsizetype taken = m_head.take(data);
    m_judged += taken;
    // A later request's head is due from its first byte on; blank lines before it are none.
    if (m_head.begun() && !deadlineRunning())
        startDeadline(std::chrono::milliseconds(m_limits.headMs));
    if (m_head.tooLarge())
        refuse("431 Request Header Fields Too Large", "Request headers too large");
    else if (m_head.whole())
        endHead();
    return data.sliced(taken);
}

void ConnectionGuard::endHead()
{
    const RequestHead head = RequestHead::read(m_head.text(), m_limits.maxBodyBytes);
    if (head.refusal) {
        refuse(head.refusal->status, head.refusal->message);
        return;
    }
    const QHostAddress peer = m_socket->peerAddress();
    if (m_limits.proxy.forwards(peer) &&
        !countAs(m_limits.proxy.client(peer, head.forwardedFor).toString()))
        return;
    if (head.webSocket) {
        // Its handshake's answer would go out ahead of those of the requests before it.
        if (!m_turns.empty()) {
            refuse("400 Bad Request", "A WebSocket upgrade waits for the answers before it");
            return;
        }
        // A client waits for the upgrade's answer before it sends frames (RFC 6455, 4.1). Those
        // come with the handshake would be read by the WebSocket layer as it takes the socket,
        // before the realtime hub counts any.
        if (m_received > m_judged) {
            refuse("400 Bad Request", "WebSocket frames came before the upgrade was answered");
            return;
        }
        if (m_limits.upgradeTaken && !m_limits.upgradeTaken(m_countedAs)) {
            refuse("429 Too Many Requests", "Too many realtime messages from this address");
            return;
        }
        // What follows is WebSocket frames, which the HTTP layer hands on unread by the guard.
        // The hand-off cuts the signals that keep the idle timer going: left running, it would
        // end a busy socket. The head deadline runs on until the handshake is done, as the
        // WebSocket layer sets none of its own on a connection handed to it, and waits for a
        // head ending in CRLF CRLF where the HTTP layer took LF alone.
        m_phase = Phase::Upgraded;
        m_idle.stop();
        // What the socket is sent from now on is the realtime hub's to count.
        m_backlog->chargeTo(nullptr);
        return;
    }
    if (qsizetype(m_turns.size()) >= kMaxWaitingRequests) {
        refuse("429 Too Many Requests", "Too many requests waiting for an answer");
        return;
    }
    stopDeadline();
    m_turns.push_back({{head.keepAlive, head.chunked}, {}});
    if (head.bodyLength == 0) {
        nextRequest();
        return;
    }
    m_phase = Phase::Body;
    m_bodyLeft = head.bodyLength;
    startDeadline(std::chrono::milliseconds(m_limits.bodyMs +
                                            head.bodyLength * 1000 / m_limits.bodyBytesPerSecond));
}

void ConnectionGuard::nextRequest()
{
    m_phase = Phase::Head;
    m_head.clear();
    stopDeadline();
    m_requestsEnd = m_judged;
    // Requests sent after one that closes the connection are not processed (RFC 9112, 9.6).
    if (!m_turns.back().framing.keepAlive)
        stopAt(m_requestsEnd);
}

bool ConnectionGuard::countAs(const QString& client)
{
    if (client == m_countedAs)
        return true;
    if (!m_countedAs.isEmpty())
        m_counts->release(std::exchange(m_countedAs, {}));
    if (!m_counts->admit(client)) {
        m_address.reset();
        m_backlog->chargeTo(nullptr);
        refuse("429 Too Many Requests", "Too many open connections from this address");
        return false;
    }
    m_countedAs = client;
    m_address = m_backlogs->of(client);
    m_backlog->chargeTo(m_address);
    return true;
}

void ConnectionGuard::refuse(const QByteArray& status, const QString& message)
{
    if (m_phase == Phase::Stopping || m_phase == Phase::Stopped)
        return;
    const QByteArray body =
        QJsonDocument(QJsonObject{{"message", message}}).toJson(QJsonDocument::Compact);
    const QByteArray text = "HTTP/1.1 " + status +
                            "\r\nContent-Type: application/json\r\nConnection: close\r\n"
                            "Content-Length: " +
                            QByteArray::number(body.size()) + "\r\n\r\n" + body;
    // The refusal answers the request refused, after the answers to those before it; one whose
    // body was coming had its turn already.
    if (m_phase != Phase::Body)
        m_turns.push_back({});
    m_turns.back() = {{false, true}, [socket = m_socket, text](Framing&) -> std::optional<qint64> {
                          socket->write(text);
                          return std::nullopt;
                      }};
    if (m_phase == Phase::Upgraded)
        stopReading();
    else
        stopAt(m_requestsEnd);
    writeReadyAnswers();
}

void ConnectionGuard::stopAt(qint64 end)
{
    m_phase = Phase::Stopping;
    m_stopAt = end;
    stopDeadline();
    // Where the HTTP layer's reading has come to.
    if (m_received - unreadByLayer() >= m_stopAt)
        stopReading();
}

void ConnectionGuard::resetConnection()
{
    m_socket->resetOnClose();
    m_socket->abort();
}

void ConnectionGuard::stopReading()
{
    if (m_phase == Phase::Stopped)
        return;
    m_phase = Phase::Stopped;
    stopDeadline();
    // The HTTP layer, or the WebSocket layer it handed the connection to, reads no more of it.
    disconnect(m_socket, &QTcpSocket::readyRead, nullptr, nullptr);
    connect(m_socket, &QTcpSocket::readyRead, this, [this] { m_socket->readAll(); });
    // A read it left unfinished, or held, holds what it read so far.
    if (m_socket->isTransactionStarted())
        m_socket->commitTransaction();
    m_holding = false;
    m_hidden = 0;
    m_socket->resume();
    m_socket->readAll();
}

} // namespace ovra::server
