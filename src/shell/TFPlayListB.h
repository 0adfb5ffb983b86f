#pragma once
#include "reading/MediaEngine.h"
#include "shell/ControlsAsTheyCame.h"
#include "shell/ErrorDisplay.h"
#include "shell/HandlerGate.h"
#include "common/SoundLayer.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QAbstractButton;
class QMenu;
class QLabel;
class QTimer;
class QVariant;
class TFormGuida;
class Transport;
class TOpenDialog;
namespace com {
class IDispatch;
class IHTMLDocument2;
class IHTMLEventObj;
}  // namespace com
namespace Ui {
class TFPlayListB;
}

// What the main window uses from the outside world. Anything left empty gets the real thing
// (message boxes, GStreamer sounds and playback); tests put recorders and fakes here.
struct TFPlayListBServices {
    IErrorDisplay* errorDisplay = nullptr;
    ISoundPlayer* soundPlayer = nullptr;
    std::unique_ptr<IMediaEngine> mediaEngine;
};

// The main window: the playlist picker and reader.
class TFPlayListB : public QWidget {
    Q_OBJECT
public:
    explicit TFPlayListB(const QString& siteOrigin, TFPlayListBServices services = {},
                         QWidget* parent = nullptr);
    ~TFPlayListB() override;

    // The controls, by their names in the window definition.
    Ui::TFPlayListB* ui() const { return m_ui.get(); }
    QTimer* Timer1 = nullptr;
    TOpenDialog* OpenDialog1 = nullptr;

    QString siteOrigin() const { return m_siteOrigin; }
    QString homeAddress() const;                          // origin + "/page15tellora_menu_acc.html"
    QString audioAddress(const QString& entry) const;     // origin + "/Giornali/" + entry

    // The guide window "?" shows; when it closes, the keyboard is the main window's again.
    void setGuideWindow(TFormGuida* guide);
    ISoundPlayer& soundPlayer() const { return *m_sounds; }

    // Runs an event handler the way the platform does: an error ends the handler and is shown
    // by the error display; the program goes on. Every way into a handler comes through here,
    // and the handler may have to wait its turn (see HandlerGate): capture by value.
    void runHandler(std::function<void()> handler, HandlerGate::Kind kind = HandlerGate::Kind::Reading);
    HandlerGate& gate() const { return *m_gate; }
    // The one way to the transport for keys, menus and MPRIS.
    Transport& transport() const { return *m_transport; }
    // Lets the window system deliver what is pending, once, from inside a handler; what arrives
    // for another handler meanwhile waits until this one is over.
    void processPendingMessages();

    // Says `text` to assistive technology (a screen reader) without moving the focus. The same
    // text twice in a row is said once, unless it is to be said again each time it is asked for.
    enum class Repeat { Once, Always };
    void announce(const QString& text, Repeat repeat = Repeat::Once);
    // What a screen reader calls a playlist entry: the article's title as its link gave it, or the
    // entry itself when there was none.
    QString entryTitle(int row) const;
    // The playlist's row of `entry` (the same text, letter case included); -1 when it is not listed.
    int playlistRow(const QString& entry) const;
    // Where the reading stands, as a sentence: the article, its number, the place, playing or not,
    // then what the listener has set that differs from the defaults (see StateLine).
    QString readingState() const;

    // A click of `button` runs `handler` through runHandler, with the button as the sender.
    void wireClick(QAbstractButton* button, void (TFPlayListB::*handler)(QObject*),
                   HandlerGate::Kind kind = HandlerGate::Kind::Reading);

    // Start-up, resize and exit.
    void FormCreate(QObject* Sender);
    void FormResize(QObject* Sender);
    void FormDestroy(QObject* Sender);
    void UscitaClick(QObject* Sender);

    // Picking: the browser's events, the home button, hover capture.
    void WebBrowser1BeforeNavigate2(QObject* Sender, com::IDispatch* pDisp, QVariant& URL);
    void WebBrowser1DocumentComplete(QObject* Sender, com::IDispatch* pDisp, const QVariant& URL);
    void BitBtn2Click(QObject* Sender);
    void DocumentMouseOver();
    bool IsArticleLink(const QString& text, const QString& marker);
    // What holds every pick back: the reading is under way (until "StopCancTutto").
    bool readingHoldsPicks() const;
    bool playlistIsFull() const;
    // Says that the full playlist turned away the article called `title`.
    void announceFullPlaylist(const QString& title, Repeat repeat = Repeat::Once);
    // The list of the page's titles (Ctrl+T): picks the article of the link to `href`, called
    // `title`, as a mouse-over of that link does, or says why not.
    void pickTitle(const QString& href, const QString& title);

    // Reading: the sequence and the transport.
    void btMCILeggiClick(QObject* Sender);
    void Timer1Timer(QObject* Sender);
    void BitBPrecClick(QObject* Sender);
    void BitBSuccClick(QObject* Sender);
    void PausaLeggiClick(QObject* Sender);
    // The tests "Suc" (and the end of an article) and "Prec" make before they move the cursor,
    // on the total as TotLink shows it (they set it to the list's count first). Evaluated in
    // order; a caption that is not a number raises an error where it is reached.
    bool nextEntryTest(const QString& totalCaption) const;
    bool previousEntryTest(const QString& totalCaption) const;
    // The test "Suc" makes, on the total it sets first (the list's count), asked ahead: false
    // where the counter is not a number (the button itself shows that error).
    bool nextEntryAhead() const;
    // The test "Leggi tutto" makes before it reads the entry at PlayIndex, on the same total.
    bool readAllTest(const QString& totalCaption) const;
    // The row "Leggi tutto" would open if it were pressed now (PlayIndex, on the total it sets
    // first: the list's count); -1 when its test would stop it, or raise, or no entry stands
    // there. Asked ahead of the button, it never raises itself.
    int rowReadAllOpens() const;
    // The row of the article being read: PlayIndex, when the player's medium is that entry's
    // article; -1 when it is another one or none. Whether the reading runs is the caller's to ask.
    int rowBeingRead() const;
    // The reading indicator: the open book, or the closed one. Pictures already as they should be
    // are left alone.
    void showReadingBook(bool reading);
    // Says that what is heard was paused, or resumed, as the player now stands.
    void announcePauseOrResume();
    // The scroll step and the list's click read the bar and the list as they are now; the
    // overloads take them as they were when the user acted (see ControlsAsTheyCame.h).
    void ScrollBar1Scroll(QObject* Sender);
    void ScrollBar1Scroll(QObject* Sender, const BarStepAsItCame& step);
    BarStepAsItCame barStepNow() const;
    void btMCIStopClick(QObject* Sender);
    void ListBox1Click(QObject* Sender);
    void ListBox1Click(QObject* Sender, const PlaylistAsItCame& clicked);
    void BitBtn1Click(QObject* Sender);

    // The guide.
    void InfoClick(QObject* Sender);

    // The reading speed (not a command of the reading: it never waits its turn): sets the
    // player's speed and says the new one.
    void setSpeed(double rate);
    // The playlist's menu, made anew each time: taking out the entry at `row` (none when -1), the
    // speeds, ending the reading later, then the items other parts of the program add.
    class QMenu* playlistMenu(int row = -1);
    // The playlist menu's items for taking out the entry at `row` and for ending the reading later.
    void addTakeOutItem(QMenu& menu, int row);
    void addEndItems(QMenu& menu);
    // Items other parts of the program add to the playlist's menu, below the speeds.
    void addPlaylistMenuAction(class QAction* action);

    // Puts a playlist kept from an earlier run back before the window is used: its entries (with
    // their titles, where known), with the reading's cursor on `article`, as if the ones before it
    // had been read. No chime: none of them was picked now. The window shows where the reading
    // will go on: that entry chosen in the list and, when its length is known, the bar and the
    // percentage at `positionMs`.
    void restorePlaylist(const QStringList& entries, int article, const QStringList& titles = {},
                         qint64 positionMs = 0, qint64 lengthMs = 0);

Q_SIGNALS:
    // The program is ending and the window is about to empty itself: what it shows is still there.
    void exitStepsComing();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void alignControls();
    void stackPanel1();
    void onSplitterDragged(class TSplitter* splitter, int deltaX);
    void connectPickingHandlers();  // defined with the picking handlers
    void connectReadingHandlers();  // defined with the reading handlers
    void connectTransportKeys();    // defined with the transport keys
    void connectAnnouncements();    // defined with the announcements
    void connectPlaybackSpeed();    // defined with the reading speed
    void connectListenerKeys();     // defined with the listener's keys
    void addSentenceItems();        // the same
    void connectStateLine();        // defined with the line of the listener's settings
    void placeStateLine();          // the same
    void connectPageTitles();       // defined with the list of the page's titles
    void runExitSteps();
    // Plays the selected playlist entry from ListScanIndex on (the list's click), in the list as
    // it was clicked.
    void playSelectedFrom(const std::shared_ptr<const PlaylistAsItCame>& list);
    // Opens the medium named in the player; `then` runs once it is open. Counts the media opened,
    // so that a scroll step knows whether the medium it was meant for is still the one open.
    void openMedium(std::function<void()> then);
    // The mouse-over the page reported, as it was when the mouse passed, also when it had to
    // wait for its turn.
    void mouseOverAsItCame(const std::shared_ptr<com::IHTMLDocument2>& document,
                           const std::shared_ptr<com::IHTMLEventObj>& event);
    // Opens the medium named in the player and starts it with its progress display, in the order
    // the reading commands need: Open, Play, the display, the bar's maximum, the timer.
    void startMediumWithProgress(std::function<void()> started = {});
    // Once a tick has found the reading over, the next ticks can change nothing until something
    // else happens: the timer stays on (picking stays off until "StopCancTutto") but wakes the
    // program once a second instead of every 30 ms. Any handler, and the player's news, bring
    // the 30 ms ticks back at once.
    void restTicks();
    void wakeTicks();
    // The percentage label, from the bar as it stands.
    void showProgressText();

    std::unique_ptr<Ui::TFPlayListB> m_ui;
    QString m_siteOrigin;
    class TAnnouncer* m_announcer = nullptr;  // a screen reader's news; made with the window
    class StateLine* m_stateLine = nullptr;   // what the listener has set, on screen
    QUrl m_announcedPage;                     // the page whose loading was last said
    std::unique_ptr<IErrorDisplay> m_ownErrors;
    std::unique_ptr<ISoundPlayer> m_ownSounds;
    IErrorDisplay* m_errors = nullptr;
    ISoundPlayer* m_sounds = nullptr;
    QPointer<TFormGuida> m_guide;  // the guide may go first as the program ends
    std::unique_ptr<HandlerGate> m_gate;
    Transport* m_transport = nullptr;
    bool m_closing = false;
    quint64 m_openedMedia = 0;
    bool m_endSaid = false;  // "Lettura finita" was said, and no article was opened since
    bool m_restoring = false;  // the kept playlist comes back: its entries were not picked now
    QList<QPointer<class QAction>> m_playlistMenuActions;
    class TPageTitles* m_titles = nullptr;
};

// A new entry of the playlist: `entry` as the list shows it, called by `title` (the text its link
// showed in the page, when it had one) by a screen reader and in its tooltip.
class QListWidgetItem* newPlaylistEntry(const QString& entry, const QString& title);

// Half of a width, rounded to the nearest integer with ties to even (977 gives 488).
int halfRoundedToEven(int width);
