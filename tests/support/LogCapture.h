/*
 * Puts a static Qt message handler in place for the object's lifetime and passes messages on to
 * the one it replaced. The handler finds its object through a single static pointer, so only one
 * capture may live at a time.
 */
#pragma once
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Records the messages of one logging category while it lives, debug output aside (they are
// all still printed).
class LogCapture {
public:
    explicit LogCapture(const char* category) : m_category(category)
    {
        // Set first, so that the handler finds its object from the first message on.
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        LogCapture* self = s_current;
        if (self && type != QtDebugMsg && context.category && qstrcmp(context.category, self->m_category) == 0) {
            QMutexLocker lock(&self->m_mutex);
            self->m_lines << message;
        }
        // Outside the category test and after the lock is released, so other categories and debug
        // output get through too.
        if (self && self->m_previous)
            self->m_previous(type, context, message);
    }

    // Kept as a pointer, not copied: the string must outlive the capture, as a literal does.
    const char* m_category;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
    static inline LogCapture* s_current = nullptr;
};
