#include "reading/ArticleFeed.h"

namespace {
constexpr qint64 kChunk = 64 * 1024;
}

void ArticleFeed::attach(GstAppSrc* source)
{
    m_source = source;
    gst_app_src_set_stream_type(source, GST_APP_STREAM_TYPE_SEEKABLE);
    const qint64 total = m_bytes->total();
    if (total >= 0)
        gst_app_src_set_size(source, total);  // lets the parser tell the length of a CBR file
    g_object_set(source, "format", GST_FORMAT_BYTES, nullptr);
    GstAppSrcCallbacks callbacks{};
    callbacks.need_data = &ArticleFeed::onNeedData;
    callbacks.enough_data = &ArticleFeed::onEnoughData;
    callbacks.seek_data = &ArticleFeed::onSeekData;
    gst_app_src_set_callbacks(source, &callbacks, this, nullptr);
}

void ArticleFeed::pump()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_source || m_ended)
        return;
    while (m_wanted) {
        const QByteArray chunk = m_bytes->read(m_offset, kChunk);
        if (chunk.isEmpty()) {
            // Nothing more here now: either the file is over, or the rest has not come yet.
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

void ArticleFeed::onNeedData(GstAppSrc*, guint, gpointer self)
{
    auto* feed = static_cast<ArticleFeed*>(self);
    feed->m_wanted = true;
    feed->pump();
}

void ArticleFeed::onEnoughData(GstAppSrc*, gpointer self)
{
    static_cast<ArticleFeed*>(self)->m_wanted = false;
}

gboolean ArticleFeed::onSeekData(GstAppSrc*, guint64 offset, gpointer self)
{
    auto* feed = static_cast<ArticleFeed*>(self);
    std::lock_guard<std::mutex> lock(feed->m_lock);
    feed->m_offset = qint64(offset);
    feed->m_ended = false;
    // The source drops what it holds once this returns; it asks again for what it wants then.
    // Until that, nothing is handed on, or it would be dropped with the rest.
    feed->m_wanted = false;
    return TRUE;
}
