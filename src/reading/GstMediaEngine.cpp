// The engine's transport: Play, Stop, Pause, the position, seeks and the speed.
#include "reading/GstMediaEngine.h"

#include "common/AudioOutput.h"
#include "reading/ArticleBytes.h"
#include "reading/GstPipelineParts.h"

#include <utility>

#include <gst/video/videooverlay.h>

namespace {
constexpr qint64 kStaleOutputMs = 50;  // see renewOutput(); about what a restart costs, and more
}  // namespace

std::unique_ptr<IMediaEngine> makeDefaultMediaEngine()
{
    return std::make_unique<GstMediaEngine>();
}

GstMediaEngine::GstMediaEngine(int openTimeoutMs) : m_openTimeoutMs(openTimeoutMs)
{
    ensureGstInit();
    m_openTimer.setSingleShot(true);
    connect(&m_openTimer, &QTimer::timeout, this, &GstMediaEngine::giveUpOpen);
    m_endTimer.setSingleShot(true);
    m_endTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_endTimer, &QTimer::timeout, this, &GstMediaEngine::onEndTimer);
    connect(&m_waitLook, &QTimer::timeout, this, &GstMediaEngine::lookWhileWaiting);
    m_outputRest.setSingleShot(true);
    m_outputRest.setInterval(OutputRestMs);
    connect(&m_outputRest, &QTimer::timeout, this, &GstMediaEngine::releaseOutput);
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

// A new output prerolls again from where the medium stands, with a flushing seek: one that waited
// paused since it was made counts its time from then (see renewOutput). A sink without a sound
// stream (the silent one) starts on time anyway.
bool GstMediaEngine::outputStale() const
{
    GstElement* sink = soundSink();
    if (!sink)
        return false;
    gst_object_unref(sink);
    return (!m_state.hasPlayed() && m_outputSince.elapsed() > kStaleOutputMs) || m_state.isOutputReleased();
}

// A step that seeks holds the hand-over still for its seek: until the seek is made the pipeline is
// handed nothing. When the pipeline has taken in the next medium since it was looked at, the
// table answers for where it stands now (a take-back).
EngineState::Response GstMediaEngine::respond(EngineState::Action action, qint64 to)
{
    using Action = EngineState::Action;
    const bool plays = action == Action::Play || action == Action::Resume;
    for (;;) {
        const EngineState::Response r =
            m_state.respond(action, to, m_handover.state(), m_handover.next(), plays && outputStale());
        const bool seeks = r.step == EngineState::Step::FlushingSeek || r.step == EngineState::Step::NewOutput;
        if (!seeks || m_handover.beginSeek())
            return r;
    }
}

// Every transport call: looked up, then done as the step says.
void GstMediaEngine::apply(EngineState::Action action, qint64 to)
{
    using Step = EngineState::Step;
    const EngineState::Response r = respond(action, to);
    if (!r.keepsNext)
        m_handover.unwant();
    switch (r.step) {
    case Step::Nothing:
        return;
    case Step::Retarget:
        m_state.retarget(r.target);
        return;
    case Step::Halt:
        halt(r.target.mode, r.target.at);
        return;
    case Step::PlayOn:
        m_state.play();
        m_outputRest.stop();
        playOrWait();
        return;
    case Step::NewOutput:
        m_state.play();
        m_outputRest.stop();
        renewOutput();
        return;
    case Step::FlushingSeek:
        // The speed's new rate starts a new segment from where the reading is: playing or paused,
        // it stays in that state. Sought to its very end, the medium has ended.
        if (flushTo(r.target.at) && r.target.at >= m_state.length())
            markEnded();
        return;
    case Step::TakeBack:
        takeBack(r.target);
        return;
    case Step::HaltNext:
        // It already sounds behind the ended medium: halted where it is, the pipeline now holds
        // another medium than the open one, which a seek or Play opens again.
        gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
        m_outputRest.start();
        return;
    }
}

void GstMediaEngine::play()
{
    apply(EngineState::Action::Play, position());
}

void GstMediaEngine::stop()
{
    apply(EngineState::Action::Stop, position());
}

void GstMediaEngine::pause()
{
    apply(EngineState::Action::Pause, position());
}

void GstMediaEngine::resume()
{
    apply(EngineState::Action::Resume, position());
}

void GstMediaEngine::seek(qint64 ms)
{
    apply(EngineState::Action::Seek, qBound<qint64>(0, ms, m_state.length()));
}

// An Open under way takes the speed when it is done; an ended medium when it is sought again
// (Play at the end starts over with a seek). What would follow is played at the speed of its own
// first segment: none follows now.
void GstMediaEngine::setRate(double rate)
{
    if (!(rate > 0) || rate == m_rate)
        return;
    m_rate = rate;
    apply(EngineState::Action::Rate, position());
}

// Stop and Pause: the pipeline halts where it is, and lets its output go after a while. At the
// end it is halted already (the progress tick stops an ended medium every time), or the next
// medium already plays behind it: nothing changes then.
void GstMediaEngine::halt(Mode mode, qint64 at)
{
    m_state.halt(mode, at);
    stopWaiting();
    m_endTimer.stop();
    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    m_outputRest.start();
}

qint64 GstMediaEngine::position()
{
    if (m_state.isTakingBack())
        return m_state.target().at;
    if (!m_pipeline || !m_state.isOpen())
        return 0;
    if (m_state.activity() == EngineState::Activity::Ended)
        return m_state.length();
    if (!m_state.isPlaying() || m_state.isSeeking())
        return m_state.lastPosition();  // halted, or on its way to where it was sought to
    const qint64 length = m_state.length();
    if (m_handover.state() == Handover::State::AtSink) {
        // The sink already holds the next medium and tells its time: this one's is what is left
        // of it until the next is heard.
        const GstClockTime now = gst_element_get_current_running_time(m_pipeline);
        if (now != GST_CLOCK_TIME_NONE) {
            const qint64 left = m_boundary > now ? qint64((m_boundary - now) / GST_MSECOND) : 0;
            m_state.notePosition(qBound(m_state.lastPosition(), length - left, qMax<qint64>(0, length - 1)));
        }
        return m_state.lastPosition();
    }
    // Only the end of the stream makes the position equal to the length: an estimated length
    // can be a little short, and the reading sequence moves on as soon as they are equal.
    gint64 ns = -1;
    if (gst_element_query_position(m_positionSink ? m_positionSink : m_pipeline, GST_FORMAT_TIME, &ns) && ns >= 0)
        m_state.notePosition(qBound<qint64>(0, qint64(ns / GST_MSECOND), qMax<qint64>(0, length - 1)));
    return m_state.lastPosition();
}

bool GstMediaEngine::flushTo(qint64 ms)
{
    restoreOutput();  // a sink without its stream cannot take the seek
    // The pipeline reads the end again from here: held again, and asked again what comes next.
    // Not from within the last moment of the medium: a halted pipeline could not even preroll.
    if (m_state.length() - ms > EndMarginMs)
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
        return false;  // not seekable: it stays where it is
    }
    // Until the flushing seek completes the pipeline cannot tell its position; until then it
    // is where it was sent.
    m_state.beginSeek(ms);
    if (!m_state.isPlaying())
        m_outputRest.start();  // a seek while halted made the output again
    scheduleEndRelease();
    return true;
}

// The pipeline has taken in the next medium (or moved on into it): a flushing seek would move
// in that one. The open medium is opened again alone, at the target's place, in the state it
// goes to; the next one is handed to it again in its last moment, as before, when the target
// wants it. If it cannot even start again, the medium is lost.
void GstMediaEngine::takeBack(EngineState::TakeBack target)
{
    const QString element = m_element;
    std::shared_ptr<ArticleBytes> bytes = m_bytes;
    const qint64 length = m_state.length();
    beginOpen(element, bytes);
    if (m_state.phase() == EngineState::Phase::Closed) {
        Q_EMIT lost(QStringLiteral("Cannot open %1: the recording could not be opened again").arg(element));
        return;
    }
    target.at = qBound<qint64>(0, target.at, length);
    m_state.beginTakeBack(std::move(target), length);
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
    if (!m_pipeline || !m_state.hasVideo() || !m_display)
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
