/*
 * Keeps a growing buffer, its expected size and its end state behind one mutex, so one thread can
 * fill it while others read. Apart from restart(), writers emit changed() once the lock is
 * released.
 */
#include "reading/ArticleBytes.h"

#include <QMutexLocker>

void ArticleBytes::setTotal(qint64 bytes)
{
    {
        QMutexLocker lock(&m_lock);
        m_total = bytes;
        if (bytes > 0)
            m_data.reserve(bytes);
    }
    // QMutex is not recursive by default: emitted under the lock, a directly connected slot
    // calling total() or read() would deadlock.
    Q_EMIT changed();
}

void ArticleBytes::append(const QByteArray& more)
{
    if (more.isEmpty())
        return;
    {
        QMutexLocker lock(&m_lock);
        m_data += more;
    }
    Q_EMIT changed();
}

void ArticleBytes::restart()
{
    QMutexLocker lock(&m_lock);
    // m_total stays, and reads come back empty until append() refills the buffer.
    m_data.clear();
}

void ArticleBytes::finish()
{
    {
        QMutexLocker lock(&m_lock);
        m_status = Status::Complete;
        // A total still at -1 becomes the count that came.
        m_total = m_data.size();
    }
    Q_EMIT changed();
}

void ArticleBytes::fail(const Failure& why)
{
    {
        QMutexLocker lock(&m_lock);
        // m_data is left alone, so read() still serves it while whole() returns nothing.
        m_status = Status::Failed;
        m_failure = why;
    }
    Q_EMIT changed();
}

ArticleBytes::Status ArticleBytes::status() const
{
    QMutexLocker lock(&m_lock);
    return m_status;
}

qint64 ArticleBytes::total() const
{
    QMutexLocker lock(&m_lock);
    return m_total;
}

qint64 ArticleBytes::size() const
{
    QMutexLocker lock(&m_lock);
    return m_data.size();
}

ArticleBytes::Failure ArticleBytes::failure() const
{
    QMutexLocker lock(&m_lock);
    return m_failure;
}

bool ArticleBytes::readyToRead() const
{
    QMutexLocker lock(&m_lock);
    return m_total >= 0 || m_status != Status::Arriving;
}

QByteArray ArticleBytes::read(qint64 offset, qint64 max) const
{
    QMutexLocker lock(&m_lock);
    // With 100 bytes held, offset 90 and max 64 give 10 bytes; offset 100 gives none.
    if (offset < 0 || offset >= m_data.size() || max <= 0)
        return QByteArray();
    // A deep copy: the fetch may append (and so reallocate) while GStreamer still holds it.
    return QByteArray(m_data.constData() + offset, qsizetype(qMin<qint64>(max, m_data.size() - offset)));
}

QByteArray ArticleBytes::whole() const
{
    QMutexLocker lock(&m_lock);
    return m_status == Status::Complete ? m_data : QByteArray();
}
