#include "reading/ArticleFeed.h"

#include <QThread>

#include <memory>
#include <utility>

namespace {
constexpr qint64 kChunk = 64 * 1024;

ArticleFeed* feedOf(gpointer held)
{
    return static_cast<std::shared_ptr<ArticleFeed>*>(held)->get();
}
}  // namespace

void ArticleFeed::attach(const std::shared_ptr<ArticleFeed>& feed, GstAppSrc* source)
{
    feed->setSource(source);
    GstAppSrcCallbacks callbacks{};
    callbacks.need_data = &ArticleFeed::onNeedData;
    callbacks.enough_data = &ArticleFeed::onEnoughData;
    callbacks.seek_data = &ArticleFeed::onSeekData;
    gst_app_src_set_callbacks(source, &callbacks, new std::shared_ptr<ArticleFeed>(feed), &ArticleFeed::release);
}

// A pipeline may drop a source on one of its streaming threads (playbin lets go of a finished
// medium's source there). The article's bytes are a QObject of the GUI thread: if this is the
// last hold on them, they go there, not here.
void ArticleFeed::release(gpointer held)
{
    std::unique_ptr<std::shared_ptr<ArticleFeed>> feed(static_cast<std::shared_ptr<ArticleFeed>*>(held));
    (*feed)->detach();
    ArticleBytes* bytes = (*feed)->m_bytes.get();
    if (!bytes || bytes->thread() == QThread::currentThread())
        return;
    QMetaObject::invokeMethod(bytes, [last = std::move(*feed)] { Q_UNUSED(last); }, Qt::QueuedConnection);
}

void ArticleFeed::detach()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_source = nullptr;
}

void ArticleFeed::setSource(GstAppSrc* source)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_source = source;
    gst_app_src_set_stream_type(source, GST_APP_STREAM_TYPE_SEEKABLE);
    const qint64 total = m_bytes->total();
    if (total >= 0)
        gst_app_src_set_size(source, total);  // lets the parser tell the length of a CBR file
    g_object_set(source, "format", GST_FORMAT_BYTES, nullptr);
}

void ArticleFeed::pump()
{
    std::lock_guard<std::mutex> lock(m_lock);
    pumpLocked();
}

void ArticleFeed::pumpLocked()
{
    if (!m_source || m_ended)
        return;
    // The source ends its stream by itself once it has handed on as many bytes as the file
    // has: holding the end back means holding back the last byte.
    const bool whole = m_bytes->status() == ArticleBytes::Status::Complete;
    const qint64 stop = m_endHeld && whole ? m_bytes->size() - 1 : m_bytes->size();
    while (m_wanted) {
        const QByteArray chunk = m_offset < stop ? m_bytes->read(m_offset, qMin(kChunk, stop - m_offset)) : QByteArray();
        if (chunk.isEmpty()) {
            // Nothing more here now: the file is over, its end is held, or the rest has not come.
            if (m_bytes->status() != ArticleBytes::Status::Arriving && m_offset >= m_bytes->size()) {
                m_ended = true;
                gst_app_src_end_of_stream(m_source);
            }
            return;
        }
        GstBuffer* buffer = gst_buffer_new_memdup(chunk.constData(), gsize(chunk.size()));
        GST_BUFFER_OFFSET(buffer) = guint64(m_offset);
        m_offset += chunk.size();
        gst_app_src_push_buffer(m_source, buffer);  // takes the buffer; never blocks
    }
}

void ArticleFeed::setEndHeld(bool held)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (std::exchange(m_endHeld, held) && !held)
        pumpLocked();  // what the source asked for and was held back
}

void ArticleFeed::onNeedData(GstAppSrc*, guint, gpointer self)
{
    ArticleFeed* feed = feedOf(self);
    feed->m_wanted = true;
    feed->pump();
}

void ArticleFeed::onEnoughData(GstAppSrc*, gpointer self)
{
    feedOf(self)->m_wanted = false;
}

gboolean ArticleFeed::onSeekData(GstAppSrc*, guint64 offset, gpointer self)
{
    ArticleFeed* feed = feedOf(self);
    std::lock_guard<std::mutex> lock(feed->m_lock);
    feed->m_offset = qint64(offset);
    feed->m_ended = false;
    // The source drops what it holds once this returns; it asks again for what it wants then.
    // Until that, nothing is handed on, or it would be dropped with the rest.
    feed->m_wanted = false;
    return TRUE;
}
