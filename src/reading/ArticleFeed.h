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

    // Makes `source` read from `feed`. The source holds the feed until it is itself let go of,
    // so a source that a pipeline drops later, in its own thread, never reads a freed feed.
    static void attach(const std::shared_ptr<ArticleFeed>& feed, GstAppSrc* source);
    // Hands on what the source wants and is there. Any thread.
    void pump();
    // While held, a whole file's end is not handed on: the pipeline asks what comes after this
    // medium only once it has read its end, and a moment more lets the player say. Any thread.
    void setEndHeld(bool held);

    const std::shared_ptr<ArticleBytes>& bytes() const { return m_bytes; }

private:
    void setSource(GstAppSrc* source);
    void pumpLocked();
    void detach();  // the source is going: nothing more is handed to it
    static void release(gpointer held);
    static void onNeedData(GstAppSrc* source, guint length, gpointer self);
    static void onEnoughData(GstAppSrc* source, gpointer self);
    static gboolean onSeekData(GstAppSrc* source, guint64 offset, gpointer self);

    std::shared_ptr<ArticleBytes> m_bytes;
    GstAppSrc* m_source = nullptr;
    std::mutex m_lock;             // one pump at a time, and no seek in the middle of one
    qint64 m_offset = 0;           // where the next byte handed on comes from
    bool m_ended = false;          // the end of the stream has been handed on
    bool m_endHeld = false;
    std::atomic<bool> m_wanted{false};
};
