#include "shell/TFPlayListB.h"
#include "reading/TMediaPlayer.h"

#include "help/UnFormGuida.h"
#include "reading/MediaEngine.h"
#include "reading/TOpenDialog.h"
#include "common/FontSubstitutes.h"
#include "shell/AccessibleRoles.h"
#include "shell/ArticleEntry.h"
#include "shell/CoveredTextLayout.h"
#include "shell/SharedState.h"
#include "shell/TPageTitles.h"
#include "shell/TSplitter.h"
#include "shell/TScrollBar.h"
#include "shell/Transport.h"
#include "common/TelloraError.h"
#include "ui_TFPlayListB.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QListWidget>
#include <QTimer>
#include <exception>

namespace {
// The window's outer size is given for a Windows frame: 8 px borders and a 31 px caption.
// Everything inside is laid out in client coordinates, so the client area keeps its designed
// size whatever frame the window manager here adds.
constexpr int kFrameHeight = 31 + 8;
constexpr int kStartHeight = 810;
// 30 ms keeps the bar and the percentage moving smoothly and finds the end of an article within
// a frame or two. Resting after the reading, the timer still looks once a second.
constexpr int kTickMs = 30;
constexpr int kRestingTickMs = 1000;

// A focused button is pressed with Return or Enter as well as with Space, as the window's buttons
// have always been (a plain window's buttons here answer Space only).
class ReturnClicks : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat())
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !button->isEnabled())
            return false;
        button->click();
        return true;
    }
};
}  // namespace

// The pictures and sounds are compiled into the window's library, which is static: register
// them explicitly.
static void initResources()
{
    Q_INIT_RESOURCE(tellora);
}

TFPlayListB::TFPlayListB(const QString& siteOrigin, TFPlayListBServices services, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::TFPlayListB>()), m_siteOrigin(siteOrigin)
{
    // Before any control exists: a screen reader asks for their roles as they appear.
    AccessibleRoles::install();
    if (services.errorDisplay) {
        m_errors = services.errorDisplay;
    } else {
        m_ownErrors = std::make_unique<MessageBoxErrorDisplay>(this);
        m_errors = m_ownErrors.get();
    }
    if (services.soundPlayer) {
        m_sounds = services.soundPlayer;
    } else {
        m_ownSounds = makeDefaultSoundPlayer();
        m_sounds = m_ownSounds.get();
    }

    initResources();
    installFontSubstitutes();
    QFont windowFont(QStringLiteral("MS Sans Serif"));
    windowFont.setPixelSize(11);
    setFont(windowFont);

    m_ui->setupUi(this);
    // The box the link capture writes each hovered link into lies under the panels.
    CoveredTextLayout::install(m_ui->elementInfo);
    if (services.mediaEngine)
        m_ui->MediaPlayer1->setEngine(std::move(services.mediaEngine));
    m_gate = std::make_unique<HandlerGate>(*m_errors, *m_ui->MediaPlayer1);
    m_transport = new Transport(*this);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // A coarse timer may fire up to 5% late and drift; the gap between articles depends on this
    // tick, so it is asked to keep its interval.
    Timer1->setInterval(kTickMs);
    Timer1->setTimerType(Qt::PreciseTimer);

    OpenDialog1 = new TOpenDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    // The pattern is given twice, as the window's filter has always read; the dialog still lists
    // each file once, so it is left as it is rather than quietly changed.
    OpenDialog1->Filter = QStringLiteral("Media|*.mp3;*.mp3");

    for (TSplitter* s : {m_ui->Splitter1, m_ui->Splitter2, m_ui->Splitter3, m_ui->Splitter5})
        connect(s, &TSplitter::dragged, this, &TFPlayListB::onSplitterDragged);

    wireClick(m_ui->Uscita, &TFPlayListB::UscitaClick, HandlerGate::Kind::EndsProgram);
    wireClick(m_ui->Info, &TFPlayListB::InfoClick, HandlerGate::Kind::OutsideReading);
    connectPickingHandlers();
    connectReadingHandlers();
    connectTransportKeys();
    connectAnnouncements();
    connectPlaybackSpeed();
    connectListenerKeys();
    connectStateLine();
    connectPageTitles();

    runHandler([this] { FormCreate(this); });
}

TFPlayListB::~TFPlayListB()
{
    // The destruction event runs the exit steps once more, on controls that are still alive.
    runHandler([this] { FormDestroy(this); }, HandlerGate::Kind::EndsProgram);
    // The player goes after this window's own parts (it is a child widget): from here on it
    // must not ask the window what comes next.
    ui()->MediaPlayer1->setMovesOnTo({});
    ui()->MediaPlayer1->setOpensFirst({});
    if (m_titles)
        m_titles->onPlaced = nullptr;  // hidden with the window, when its controls are no more
    CurrentDocument.reset();
}

QString TFPlayListB::homeAddress() const
{
    return m_siteOrigin + QStringLiteral("/page15tellora_menu_acc.html");
}

QString TFPlayListB::audioAddress(const QString& entry) const
{
    return m_siteOrigin + QStringLiteral("/Giornali/") + entry;
}

int TFPlayListB::playlistRow(const QString& entry) const
{
    const QList<QListWidgetItem*> found = m_ui->ListBox1->findItems(entry, Qt::MatchExactly | Qt::MatchCaseSensitive);
    return found.isEmpty() ? -1 : m_ui->ListBox1->row(found.first());
}

void TFPlayListB::runHandler(std::function<void()> handler, HandlerGate::Kind kind)
{
    if (kind != HandlerGate::Kind::Tick)
        wakeTicks();
    m_gate->run(std::move(handler), kind);
}

void TFPlayListB::restTicks()
{
    if (Timer1->interval() != kRestingTickMs)
        Timer1->setInterval(kRestingTickMs);
}

void TFPlayListB::wakeTicks()
{
    if (Timer1->interval() != kTickMs)
        Timer1->setInterval(kTickMs);  // an active timer starts again from now
}

void TFPlayListB::processPendingMessages()
{
    m_gate->aside([] { QCoreApplication::processEvents(); });
}

void TFPlayListB::wireClick(QAbstractButton* button, void (TFPlayListB::*handler)(QObject*), HandlerGate::Kind kind)
{
    static ReturnClicks* returnClicks = new ReturnClicks(qApp);
    button->installEventFilter(returnClicks);
    connect(button, &QAbstractButton::clicked, this, [this, button, handler, kind] {
        runHandler([this, button, handler] { (this->*handler)(button); }, kind);
    });
}

void TFPlayListB::FormCreate(QObject*)
{
    // The window's top-left corner goes to the screen's; its outer height is 810.
    move(0, 0);
    resize(width(), kStartHeight - kFrameHeight);
    alignControls();  // children follow at once, not only when the window is next shown

    m_ui->Label1->setParent(m_ui->ScrollBar1);
    m_ui->Label1->move(halfRoundedToEven(m_ui->ScrollBar1->width()), 0);
    m_ui->Label1->show();

    m_ui->NStrLink->setText(QStringLiteral("0"));
    m_ui->Image1->show();
    m_ui->Image3->hide();

    m_ui->WebBrowser1->Navigate(homeAddress());

    m_ui->elementInfo->clear();
    m_ui->elementInfo->appendPlainText(QStringLiteral("Move your mouse over the document..."));
}

void TFPlayListB::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    alignControls();
    // The layout follows the window at once, also while other handlers wait their turn.
    try {
        FormResize(this);
    } catch (const TelloraError& e) {
        m_errors->showError(errorDisplayText(e.message()));
    }
}

void TFPlayListB::FormResize(QObject*)
{
    m_ui->MediaPlayer1->setDisplayRect(m_ui->Panel2->contentsRect());
    m_ui->Label1->move(halfRoundedToEven(m_ui->ScrollBar1->width()), 0);
}

void TFPlayListB::runExitSteps()
{
    Q_EMIT exitStepsComing();
    Timer1->stop();
    m_ui->ListBox1->clear();
    m_ui->NStrLink->setText(QStringLiteral("0"));
    m_ui->TotLink->setText(QString());
}

void TFPlayListB::FormDestroy(QObject*)
{
    runExitSteps();
    if (!m_closing) {
        m_closing = true;
        close();
    }
}

void TFPlayListB::UscitaClick(QObject* Sender)
{
    FormDestroy(Sender);
}

void TFPlayListB::closeEvent(QCloseEvent* event)
{
    m_closing = true;
    runHandler([this] { runExitSteps(); }, HandlerGate::Kind::EndsProgram);
    if (m_guide)
        m_guide->close();
    event->accept();
}

void TFPlayListB::restorePlaylist(const QStringList& entries, int article, const QStringList& titles,
                                  qint64 positionMs, qint64 lengthMs)
{
    if (entries.isEmpty() || article < 0 || article >= entries.size())
        return;
    // Said once for all, not as picks one by one: the listener picked none of them now.
    m_restoring = true;
    for (qsizetype i = 0; i < entries.size(); ++i)
        m_ui->ListBox1->addItem(newPlaylistEntry(entries.at(i), titles.value(i)));
    m_restoring = false;
    announce(QStringLiteral("PlayList ripresa: %1 di %2 nella PlayList").arg(entries.size()).arg(kPlaylistCapacity));
    PlayIndex = article;
    m_ui->NStrLink->setText(QString::number(article));
    // Where the reading goes on: that entry, and the place in it on the bar, as the progress
    // display will show it once "Leggi tutto" has opened it. Chosen, not clicked: nothing plays.
    m_ui->ListBox1->setCurrentRow(article);
    if (lengthMs > 0 && positionMs <= lengthMs) {
        m_ui->ScrollBar1->setMax(lengthMs);
        m_ui->ScrollBar1->setPos(positionMs);
        showProgressText();
    }
}

void TFPlayListB::setGuideWindow(TFormGuida* guide)
{
    if (m_guide)
        disconnect(m_guide, nullptr, this, nullptr);
    m_guide = guide;
    if (!m_guide)
        return;
    connect(m_guide, &TFormGuida::closed, this, [this] {
        if (m_closing || !isVisible())
            return;  // the program is ending: the guide goes with the main window
        raise();
        activateWindow();
    });
}

void TFPlayListB::InfoClick(QObject*)
{
    if (!m_guide)
        return;
    m_guide->show();
    m_guide->raise();
    m_guide->activateWindow();
}
