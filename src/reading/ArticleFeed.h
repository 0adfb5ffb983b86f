#pragma once
#include "reading/ArticleBytes.h"

#include <atomic>
#include <memory>
#include <mutex>

#include <gst/app/gstappsrc.h>

// Feeds an article's bytes to a pipeline's appsrc, from memory, while they arrive or once they
// are whole. The source works as a seekable stream: the parser and decoder see the file from the
// start (or from where a seek sent them), in chunks, as they would from the network. When they
// want bytes that have not come yet, the source simply waits; pump() hands them on as they come.
// Where the bytes end for good (the whole file, or a fetch that broke off) the stream ends.
class ArticleFeed {
public:
    explicit ArticleFeed(std::shared_ptr<ArticleBytes> bytes) : m_bytes(std::move(bytes)) {}
    ArticleFeed(const ArticleFeed&) = delete;
    ArticleFeed& operator=(const ArticleFeed&) = delete;

    // Makes `source` read from this feed. The feed must outlive the source's streaming.
    void attach(GstAppSrc* source);
    // Hands on what the source wants and is there. Any thread.
    void pump();

    const std::shared_ptr<ArticleBytes>& bytes() const { return m_bytes; }

private:
    static void onNeedData(GstAppSrc* source, guint length, gpointer self);
    static void onEnoughData(GstAppSrc* source, gpointer self);
    static gboolean onSeekData(GstAppSrc* source, guint64 offset, gpointer self);

    std::shared_ptr<ArticleBytes> m_bytes;
    GstAppSrc* m_source = nullptr;
    std::mutex m_lock;             // one pump at a time, and no seek in the middle of one
    qint64 m_offset = 0;           // where the next byte handed on comes from
    bool m_ended = false;          // the end of the stream has been handed on
    std::atomic<bool> m_wanted{false};
};
