// The engine's transport: Play, Stop, Pause, the position, seeks and the speed.
#include "reading/GstMediaEngine.h"

#include "common/AudioOutput.h"
#include "reading/ArticleBytes.h"
#include "reading/GstPipelineParts.h"

#include <utility>

#include <gst/video/videooverlay.h>

namespace {
constexpr int kLengthWaitMs = 1500;  // an MP3's length can come a moment after preroll
constexpr qint64 kStaleOutputMs = 50;  // see restartOutput(); about what a restart costs, and more
}  // namespace

std::unique_ptr<IMediaEngine> makeDefaultMediaEngine()
{
    return std::make_unique<GstMediaEngine>();
}

GstMediaEngine::GstMediaEngine(int openTimeoutMs) : m_openTimeoutMs(openTimeoutMs)
{
    ensureGstInit();
    m_openDeadline.setSingleShot(true);
    connect(&m_openDeadline, &QTimer::timeout, this, [this] {
        MediaFailure late;
        late.timedOut = true;
        late.timeoutMs = m_openTimeoutMs;
        failOpen(late);
    });
    m_boundaryTimer.setSingleShot(true);
    m_boundaryTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_boundaryTimer, &QTimer::timeout, this, &GstMediaEngine::watchBoundary);
    m_endHold.setSingleShot(true);
    m_endHold.setTimerType(Qt::PreciseTimer);
    m_prerollHold.setSingleShot(true);
    m_prerollHold.setInterval(100);
    connect(&m_prerollHold, &QTimer::timeout, this, &GstMediaEngine::releaseEnd);
    connect(&m_endHold, &QTimer::timeout, this, &GstMediaEngine::checkEnd);
    m_outputRest.setSingleShot(true);
    m_outputRest.setInterval(OutputRestMs);
    connect(&m_outputRest, &QTimer::timeout, this, &GstMediaEngine::releaseOutput);
    m_lengthDeadline.setSingleShot(true);
    m_lengthDeadline.setInterval(kLengthWaitMs);
    connect(&m_lengthDeadline, &QTimer::timeout, this, &GstMediaEngine::failLength);
    connect(&m_waitLook, &QTimer::timeout, this, &GstMediaEngine::lookWhileWaiting);
}

GstMediaEngine::~GstMediaEngine()
{
    releasePipeline();
}

std::unique_ptr<IMediaEngine> GstMediaEngine::makeSibling() const
{
    auto sibling = std::make_unique<GstMediaEngine>(m_openTimeoutMs);
    sibling->setVolume(m_volume);
    return sibling;
}

bool GstMediaEngine::playsFromMemory() const
{
    return m_handover.feed() != nullptr && m_pipeline != nullptr;
}

EngineState::Step GstMediaEngine::respond(EngineState::Action action) const
{
    // A new output prerolls again from where the medium stands, with a flushing seek: one that
    // waited paused since it was made counts its time from then (see restartOutput).
    const bool stale = (!m_state.played && m_outputSince.elapsed() > kStaleOutputMs) || m_state.outputReleased;
    return m_state.respond(action, m_handover.state(), stale);
}

void GstMediaEngine::play()
{
    using Step = EngineState::Step;
    const Step step = respond(EngineState::Action::Play);
    if (step == Step::Retarget) {
        m_state.takeBack->mode = Mode::Playing;
        return;
    }
    if (step == Step::Nothing)
        return;
    m_state.setMode(Mode::Playing);
    m_outputRest.stop();
    if (step == Step::TakeBack) {
        takeBack(m_state.lastPosition);
        return;
    }
    if (step == Step::NewOutput) {
        if (restartOutput()) {
            // Playing starts once the new output holds the first samples: started before, the
            // sink would count them late and drop them, and the article's first syllable too.
            m_state.playOnPreroll = true;
            scheduleEndRelease();
            return;
        }
        if (m_state.takeBack)
            return;  // taken back after all: it plays once opened again
    }
    playOrWait();
}

void GstMediaEngine::stop()
{
    halt(Mode::Stopped);
}

void GstMediaEngine::pause()
{
    halt(Mode::Paused);
}

// Stop and Pause: the pipeline halts where it is, and lets its output go after a while. At the
// end it is halted already (the progress tick stops an ended medium every time), or the next
// medium already plays behind it: nothing changes then.
void GstMediaEngine::halt(Mode mode)
{
    switch (respond(mode == Mode::Paused ? EngineState::Action::Pause : EngineState::Action::Stop)) {
    case EngineState::Step::Retarget:
        if (mode == Mode::Stopped || m_state.takeBack->mode == Mode::Playing)
            m_state.takeBack->mode = mode;
        return;
    case EngineState::Step::Halt:
        break;
    default:
        if (m_state.isOpen()) {
            m_state.setMode(Mode::Stopped);
            m_state.playOnPreroll = false;
            stopWaiting();
        }
        return;
    }
    m_state.lastPosition = position();
    m_state.setMode(mode);
    m_state.playOnPreroll = false;
    stopWaiting();
    m_boundaryTimer.stop();
    m_endHold.stop();
    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    m_outputRest.start();
}

void GstMediaEngine::resume()
{
    if (respond(EngineState::Action::Resume) == EngineState::Step::Retarget) {
        if (m_state.takeBack->mode == Mode::Paused)
            m_state.takeBack->mode = Mode::Playing;
        return;
    }
    play();
}

qint64 GstMediaEngine::position()
{
    if (m_state.takeBack)
        return m_state.takeBack->at;
    if (!m_pipeline || m_state.phase != EngineState::Phase::Open)
        return 0;
    if (m_state.ended)
        return m_state.length;
    if (m_state.mode() != Mode::Playing || m_state.seeking || m_state.playOnPreroll)
        return m_state.lastPosition;  // halted, or on its way to where it was sought to
    if (m_handover.state() == Handover::State::AtSink) {
        // The sink already holds the next medium and tells its time: this one's is what is left
        // of it until the next is heard.
        const GstClockTime now = gst_element_get_current_running_time(m_pipeline);
        if (now != GST_CLOCK_TIME_NONE) {
            const qint64 left = m_boundary > now ? qint64((m_boundary - now) / GST_MSECOND) : 0;
            m_state.lastPosition = qBound(m_state.lastPosition, m_state.length - left, qMax<qint64>(0, m_state.length - 1));
        }
        return m_state.lastPosition;
    }
    // Only the end of the stream makes the position equal to the length: an estimated length
    // can be a little short, and the reading sequence moves on as soon as they are equal.
    gint64 ns = -1;
    if (gst_element_query_position(m_positionSink ? m_positionSink : m_pipeline, GST_FORMAT_TIME, &ns) && ns >= 0)
        m_state.lastPosition = qBound<qint64>(0, qint64(ns / GST_MSECOND), qMax<qint64>(0, m_state.length - 1));
    return m_state.lastPosition;
}

void GstMediaEngine::seek(qint64 ms)
{
    ms = qBound<qint64>(0, ms, m_state.length);
    switch (respond(EngineState::Action::Seek)) {
    case EngineState::Step::Retarget:
        m_state.takeBack->at = ms;
        return;
    case EngineState::Step::TakeBack:
        takeBack(ms);
        return;
    case EngineState::Step::FlushingSeek:
        break;
    default:
        return;
    }
    if (!seekAt(ms))
        return;  // not seekable: it stays where it is
    m_state.ended = false;
    if (ms >= m_state.length)
        markEnded();
}

bool GstMediaEngine::seekAt(qint64 ms)
{
    if (!m_handover.beginSeek()) {
        // The pipeline took in the next medium since the caller looked.
        takeBack(ms);
        return false;
    }
    restoreOutput();  // a sink without its stream cannot take the seek
    // The pipeline reads the end again from here: held again, and asked again what comes next.
    // Not from within the last moment of the medium: a halted pipeline could not even preroll.
    if (m_state.length - ms > EndMarginMs)
        holdEnd();
    else
        releaseEnd();
    m_handover.restart(m_handover.feed());
    const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    const bool sought = gst_element_seek(m_pipeline, m_rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET,
                                         ms * GST_MSECOND, GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
    m_handover.endSeek();
    if (!sought) {
        scheduleEndRelease();
        return false;
    }
    // Until the flushing seek completes the pipeline cannot tell its position; until then it
    // is where it was sent.
    m_state.seeking = true;
    m_state.lastPosition = ms;
    if (m_state.mode() != Mode::Playing)
        m_outputRest.start();  // a seek while halted made the output again
    scheduleEndRelease();
    return true;
}

// The pipeline has taken in the next medium (or moved on into it): a flushing seek would move
// in that one. The open medium is opened again alone, at `ms`, in the state it is in; the next
// one is handed to it again in its last moment, as before, unless the speed is not 1.
void GstMediaEngine::takeBack(qint64 ms)
{
    Handover::Next keep;
    if (m_rate == 1.0 && !m_state.ended && m_handover.state() != Handover::State::Beyond)
        keep = m_handover.next();
    rebuildAt(ms);
    if (m_state.takeBack)
        m_state.takeBack->next = std::move(keep);
}

void GstMediaEngine::setRate(double rate)
{
    if (!(rate > 0) || rate == m_rate)
        return;
    m_rate = rate;
    // An Open under way takes the speed when it is done; an ended medium when it is sought again
    // (Play at the end starts over with a seek). What would follow is played at the speed of its
    // own first segment: none follows now.
    const EngineState::Step step = respond(EngineState::Action::Rate);
    if (step == EngineState::Step::Retarget) {
        m_state.takeBack->next = {};
        return;
    }
    if (step == EngineState::Step::Nothing)
        return;
    m_handover.unwant();
    // The new rate starts a new segment from where the reading is: playing or paused, it stays
    // in that state.
    if (step == EngineState::Step::TakeBack)
        takeBack(position());
    else
        seekAt(position());
}

// Each pipeline's output is its own: a medium opened again where it stood (a take back) is made
// at the loudness kept here, and the next one played behind this one goes out through the same.
void GstMediaEngine::setVolume(double volume)
{
    if (!(volume >= 0) || volume == m_volume)
        return;
    m_volume = volume;
    if (!m_pipeline)
        return;
    GstElement* output = nullptr;
    g_object_get(m_pipeline, "audio-sink", &output, nullptr);
    setLoudness(output, m_volume);
    if (output)
        gst_object_unref(output);
}

void GstMediaEngine::setDisplay(QWidget* window)
{
    m_display = window;
    applyOverlay();
}

void GstMediaEngine::setDisplayRect(const QRect& rect)
{
    m_displayRect = rect;
    applyOverlay();
}

void GstMediaEngine::applyOverlay()
{
    if (!m_pipeline || !m_state.hasVideo || !m_display)
        return;
    GstElement* sink = nullptr;
    g_object_get(m_pipeline, "video-sink", &sink, nullptr);
    if (!sink)
        return;
    GstElement* overlayElement = nullptr;
    if (GST_IS_VIDEO_OVERLAY(sink))
        overlayElement = GST_ELEMENT(gst_object_ref(sink));
    else if (GST_IS_BIN(sink))
        overlayElement = gst_bin_get_by_interface(GST_BIN(sink), GST_TYPE_VIDEO_OVERLAY);
    if (overlayElement) {
        GstVideoOverlay* overlay = GST_VIDEO_OVERLAY(overlayElement);
        gst_video_overlay_set_window_handle(overlay, guintptr(m_display->winId()));
        if (m_displayRect.isValid())
            gst_video_overlay_set_render_rectangle(overlay, m_displayRect.x(), m_displayRect.y(),
                                                   m_displayRect.width(), m_displayRect.height());
        gst_video_overlay_expose(overlay);
        gst_object_unref(overlayElement);
    }
    gst_object_unref(sink);
}
