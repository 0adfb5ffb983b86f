// The order of the fetches and what the copies may hold: the entries' turns, and the budget the
// copies beyond the first turns share.
#include "reading/ArticleFetcher.h"

#include "common/Log.h"

#include <QNetworkReply>

#include <algorithm>
#include <utility>

namespace {
constexpr int kMaxRunning = 2;
}  // namespace

void ArticleFetcher::setBudget(qint64 bytes)
{
    m_budget = bytes;
    startNext();
}

void ArticleFetcher::setTurns(const QStringList& addresses, qsizetype coming)
{
    coming = coming < 0 ? addresses.size() : std::min(coming, addresses.size());
    if (addresses == m_turns && coming == m_coming)
        return;
    m_turns = addresses;
    m_coming = coming;
    startNext();
}

qint64 ArticleFetcher::heldBytes() const
{
    qint64 held = 0;
    for (const Entry& e : m_entries) {
        if (e.state == State::Complete || e.state == State::Running)
            held += e.bytes->size();
    }
    return held;
}

qsizetype ArticleFetcher::turnOf(const QString& address) const
{
    const qsizetype turn = m_turns.indexOf(address);
    return turn < 0 ? m_turns.size() : turn;
}

void ArticleFetcher::keepToBudget()
{
    qint64 used = 0;
    for (qsizetype turn = 0; turn < m_turns.size(); ++turn) {
        const QString& address = m_turns.at(turn);
        auto it = m_entries.find(address);
        if (it == m_entries.end())
            continue;
        Entry& e = *it;
        qint64 size = 0;
        switch (e.state) {
        case State::Complete:
        case State::Running:
            size = std::max(e.bytes->total(), e.bytes->size());
            break;
        case State::Queued:
        case State::SetAside:
            size = std::max<qint64>(e.knownSize, 0);
            break;
        case State::None:
        case State::Failed:
        case State::OverCap:
            continue;  // nothing held, nothing to fetch
        }
        // A copy a player reads from stays, whatever its turn.
        const bool held = e.bytes.use_count() > 1;
        const bool soon = turn < std::min<qsizetype>(AlwaysWhole, m_coming);
        // Of a size not known yet, a copy is let begin while the budget is not spent.
        const bool fits = soon || held || (size > 0 ? used + size <= m_budget : used < m_budget);
        if (e.state == State::SetAside) {
            if (!fits || turn >= m_coming)
                continue;
            e.state = State::Queued;
            m_queue << address;
        } else if (!fits) {
            setAside(address, e);
            continue;
        }
        if (!soon)
            used += size;
    }
}

void ArticleFetcher::setAside(const QString& address, Entry& e)
{
    // What it is known to weigh decides when it fits again, so that it is not fetched again only
    // to be set aside once more.
    e.knownSize = std::max({e.knownSize, e.bytes->total(), e.bytes->size()});
    if (e.state == State::Queued)
        m_queue.removeAll(address);
    if (e.state == State::Running) {
        if (QNetworkReply* reply = std::exchange(e.reply, nullptr))
            letGo(reply);
        --m_running;
    }
    qCDebug(lcMedia) << "copy of" << address << "set aside:" << e.knownSize << "bytes";
    e.state = State::SetAside;
    e.resumed = false;
    e.bytes = std::make_shared<ArticleBytes>();
}

void ArticleFetcher::startNext()
{
    keepToBudget();
    while (m_running < kMaxRunning && !m_queue.isEmpty()) {
        // The nearest turn first; addresses without one in the order they were asked for.
        const auto nearest = std::min_element(m_queue.begin(), m_queue.end(), [this](const QString& a, const QString& b) {
            return turnOf(a) < turnOf(b);
        });
        const QString address = *nearest;
        m_queue.erase(nearest);
        auto it = m_entries.find(address);
        if (it == m_entries.end() || it->state != State::Queued)
            continue;
        ++m_running;
        it->state = State::Running;
        m_unsent << address;
        m_sendSoon.start();
    }
}

void ArticleFetcher::sendStarted()
{
    for (const QString& address : std::exchange(m_unsent, {})) {
        auto it = m_entries.find(address);
        if (it != m_entries.end() && it->state == State::Running && !it->reply)
            start(address, *it);
    }
}
