// MPRIS's two interfaces on the bus, and what the desktop sees of the window through them: the
// status, the track, what can be done, told again whenever it changes. The commands are in
// MprisPlayerCommands.cpp.
#include "shell/MprisPlayer.h"

#include "reading/TMediaPlayer.h"
#include "shell/PlaybackSpeed.h"
#include "shell/TFPlayListB.h"
#include "shell/Transport.h"
#include "ui_TFPlayListB.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>

namespace {
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

// Track ids live under the application id: example.tellora.Brevilo -> /example/tellora/Brevilo.
QString trackPathPrefix()
{
    return QLatin1Char('/') + QStringLiteral(TELLORA_APP_ID).replace(QLatin1Char('.'), QLatin1Char('/'))
           + QStringLiteral("/track/");
}
}  // namespace

// org.mpris.MediaPlayer2
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ yes)
    Q_PROPERTY(bool CanRaise READ yes)
    Q_PROPERTY(bool HasTrackList READ no)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ none)
    Q_PROPERTY(QStringList SupportedMimeTypes READ none)
public:
    explicit MprisRootAdaptor(MprisPlayer* player) : QDBusAbstractAdaptor(player), m_player(player) {}
    bool yes() const { return true; }
    bool no() const { return false; }
    QString identity() const { return QStringLiteral("TELLORA Brevilo"); }
    QString desktopEntry() const { return QStringLiteral(TELLORA_APP_ID); }
    QStringList none() const { return {}; }

public Q_SLOTS:
    void Raise() { m_player->raise(); }
    void Quit() { m_player->quit(); }

private:
    MprisPlayer* m_player;
};

// org.mpris.MediaPlayer2.Player
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    explicit MprisPlayerAdaptor(MprisPlayer* player) : QDBusAbstractAdaptor(player), m_player(player)
    {
        connect(player, &MprisPlayer::seeked, this, &MprisPlayerAdaptor::Seeked);
    }
    QString playbackStatus() const { return m_player->playbackStatus(); }
    double rate() const { return m_player->rate(); }
    void setRate(double rate) { m_player->setRate(rate); }
    double minimumRate() const { return kSlowestSpeed; }
    double maximumRate() const { return kFastestSpeed; }
    double volume() const { return m_player->volume(); }
    void setVolume(double volume) { m_player->setVolume(volume); }
    QVariantMap metadata() const { return m_player->metadata(); }
    qlonglong position() const { return m_player->positionUs(); }
    bool canGoNext() const { return m_player->canGoNext(); }
    bool canGoPrevious() const { return m_player->canGoPrevious(); }
    bool canPlay() const { return m_player->canPlay(); }
    bool canPause() const { return m_player->canPause(); }
    bool canSeek() const { return m_player->canSeek(); }
    bool canControl() const { return true; }

public Q_SLOTS:
    void Next() { m_player->next(); }
    void Previous() { m_player->previous(); }
    void Pause() { m_player->pause(); }
    void PlayPause() { m_player->playPause(); }
    void Stop() { m_player->stop(); }
    void Play() { m_player->play(); }
    void Seek(qlonglong Offset) { m_player->seek(Offset); }
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) { m_player->setPosition(TrackId, Position); }
    // Only the site's articles are played; nothing else can be opened.
    void OpenUri(const QString&) {}

Q_SIGNALS:
    void Seeked(qlonglong Position);

private:
    MprisPlayer* m_player;
};

MprisPlayer::MprisPlayer(TFPlayListB& window, QDBusConnection bus)
    : QObject(&window), m_window(window), m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
    if (!m_bus.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors))
        return;
    // A second copy of the program takes a name of its own, as media players do.
    QString name = kServiceName;
    if (!m_bus.registerService(name)) {
        name += QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
        if (!m_bus.registerService(name)) {
            m_bus.unregisterObject(kObjectPath);
            return;
        }
    }
    m_service = name;
    m_announced = playerProperties();

    // What a user does in the window is announced as soon as its handler has run.
    Ui::TFPlayListB* u = m_window.ui();
    auto soon = [this] { QTimer::singleShot(0, this, &MprisPlayer::refresh); };
    for (QPushButton* button : m_window.findChildren<QPushButton*>())
        connect(button, &QPushButton::clicked, this, soon);
    connect(u->ListBox1, &QAbstractItemView::clicked, this, soon);
    connect(u->ListBox1->model(), &QAbstractItemModel::rowsInserted, this, soon);
    connect(u->ListBox1->model(), &QAbstractItemModel::modelReset, this, soon);
    connect(u->ListBox1->model(), &QAbstractItemModel::rowsRemoved, this, soon);
    connect(u->ListBox1->model(), &QAbstractItemModel::rowsMoved, this, soon);
    // A seek on the bar itself: the window's own handler has already run when this is queued.
    auto seekSoon = [this] { QTimer::singleShot(0, this, &MprisPlayer::announceSeek); };
    connect(u->ScrollBar1, &QAbstractSlider::actionTriggered, this, seekSoon);
    connect(u->ScrollBar1, &QAbstractSlider::sliderReleased, this, seekSoon);

    // What changes by itself: an article comes to its end (the tick then moves on), and an Open
    // that had to wait is done (its continuation has started the article).
    connect(u->MediaPlayer1, &TMediaPlayer::Notify, this, soon);
    connect(u->MediaPlayer1, &TMediaPlayer::openFinished, this, soon);
    connect(u->MediaPlayer1, &TMediaPlayer::rateChanged, this, soon);
    // The listener's other controls: a pause or a start by key, the volume, and a seek by key.
    connect(&m_window.transport(), &Transport::acted, this, soon);
    connect(&m_window.transport(), &Transport::volumeChanged, this, soon);
    connect(&m_window.transport(), &Transport::sought, this, seekSoon);
}

MprisPlayer::~MprisPlayer()
{
    if (!isRegistered())
        return;
    m_bus.unregisterObject(kObjectPath);
    m_bus.unregisterService(m_service);
}

// Between two articles (an Open that waits) the reading still plays: no "Stopped" in between.
QString MprisPlayer::playbackStatus() const
{
    return m_window.transport().state().playbackStatus();
}

QVariantMap MprisPlayer::metadata()
{
    TMediaPlayer* player = m_window.ui()->MediaPlayer1;
    // While the next article is on its way in (an Open that waits for the network), it is already
    // the track: between two articles the desktop never sees an empty one.
    const bool open = player->isOpen();
    if (!open && !player->isOpenPending())
        return {};
    const QString url = player->FileName();
    if (url != m_trackUrl) {
        m_trackUrl = url;
        m_trackTitle.clear();
        ++m_trackNumber;
    }
    // A playlist entry is called by the title its link showed; the title stays with the track when
    // the entry leaves the list. A file opened by other means goes by its file name.
    Ui::TFPlayListB* u = m_window.ui();
    for (int row = 0; row < u->ListBox1->count(); ++row)
        if (m_window.audioAddress(u->ListBox1->item(row)->text()) == url)
            m_trackTitle = m_window.entryTitle(row);
    QVariantMap map;
    map.insert(QStringLiteral("mpris:trackid"),
               QVariant::fromValue(QDBusObjectPath(trackPathPrefix() + QString::number(m_trackNumber))));
    map.insert(QStringLiteral("xesam:title"), m_trackTitle.isEmpty() ? QFileInfo(url).fileName() : m_trackTitle);
    map.insert(QStringLiteral("xesam:url"), url);
    if (open)  // not known before the article is open
        map.insert(QStringLiteral("mpris:length"), qlonglong(std::max<qint64>(0, player->TrackLength(1)) * 1000));
    return map;
}

qlonglong MprisPlayer::positionUs() const
{
    return std::max<qint64>(0, m_window.ui()->MediaPlayer1->Position()) * 1000;
}

// The same tests "Suc" and "Prec" make, with the total as they set it first: the list's count.
bool MprisPlayer::canGoNext() const
{
    return m_window.nextEntryAhead();
}

bool MprisPlayer::canGoPrevious() const
{
    try {
        return m_window.previousEntryTest(QString::number(m_window.ui()->ListBox1->count()));
    } catch (...) {
        return false;
    }
}

double MprisPlayer::volume() const
{
    return m_window.transport().volume();
}

// Each from the same table the command itself goes by (see ReadingState::can).
bool MprisPlayer::canPlay() const
{
    return m_window.transport().state().can(ReadingState::Command::Play);
}

bool MprisPlayer::canPause() const
{
    return m_window.transport().state().can(ReadingState::Command::Pause);
}

bool MprisPlayer::canSeek() const
{
    return m_window.transport().state().can(ReadingState::Command::Seek);
}

double MprisPlayer::rate() const
{
    return m_window.ui()->MediaPlayer1->rate();
}

QVariantMap MprisPlayer::playerProperties()
{
    const ReadingState now = m_window.transport().state();
    return {{QStringLiteral("PlaybackStatus"), now.playbackStatus()},
            {QStringLiteral("Metadata"), metadata()},
            {QStringLiteral("CanGoNext"), canGoNext()},
            {QStringLiteral("CanGoPrevious"), canGoPrevious()},
            {QStringLiteral("CanPlay"), now.can(ReadingState::Command::Play)},
            {QStringLiteral("CanPause"), now.can(ReadingState::Command::Pause)},
            {QStringLiteral("CanSeek"), now.can(ReadingState::Command::Seek)},
            {QStringLiteral("Rate"), rate()},
            {QStringLiteral("Volume"), volume()}};
}

void MprisPlayer::refresh()
{
    if (!isRegistered())
        return;
    // Position is left out: listeners ask for it, and hear of jumps through Seeked.
    const QVariantMap now = playerProperties();
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (m_announced.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    m_announced = now;
    if (changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    signal << kPlayerInterface << changed << QStringList();
    m_bus.send(signal);
}

void MprisPlayer::announceSeek()
{
    refresh();
    Q_EMIT seeked(positionUs());
}

#include "MprisPlayer.moc"
