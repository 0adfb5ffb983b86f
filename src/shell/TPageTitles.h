#pragma once
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

class PageTitlesModel;
class QLabel;
class QListView;
class QModelIndex;
class TWebBrowser;

// The article titles of the shown page as a list of the window's own (Ctrl+T), for a listener who
// cannot see the page, or anyone at the keyboard: moving through it picks nothing; Enter or a
// double click picks the title under the cursor, as a mouse-over of its link would. It lies over
// the right of the page while it is open, so every other control keeps its place; it takes the
// keyboard when it opens and gives it back to where it was when it closes (Escape, Ctrl+T).
//
// It reads the page's links only while it is open (see TPageLinks): at once, then after each
// change of the page; a new page empties it until that page has completed.
class TPageTitles : public QWidget {
    Q_OBJECT
public:
    TPageTitles(TWebBrowser* browser, QWidget* parent);
    ~TPageTitles() override;

    PageTitlesModel* model() const { return m_model; }
    QListView* list() const;
    bool isOpen() const { return isVisible(); }
    bool hasKeyboard() const;

    // Opens the list (or gives it the keyboard again, if it is open but lost it).
    void open();
    // Closes it; the keyboard goes back where it was when it opened.
    void close();

    // Enter or a double click on a title: its resolved link and what it is called.
    std::function<void(const QString& href, const QString& title)> onPick;
    // What the window says to a screen reader.
    std::function<void(const QString& text)> onSay;
    // The list has been shown, hidden, moved or resized: what shares the page with it makes room.
    std::function<void()> onPlaced;

    // The longest it waits for the page's links before it takes the keyboard all the same.
    static constexpr int kFillWaitMs = 1000;
    static constexpr int kWidth = 400;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class View;
    void placeOverPage();
    void setPageName(const QString& name);
    void linksRead();
    void linksGone();
    void takeKeyboard();
    void tellPageFocus();

    TWebBrowser* m_browser;
    PageTitlesModel* m_model;
    QLabel* m_heading;
    View* m_view;
    QPointer<QWidget> m_returnTo;  // where the keyboard was when the list opened
    QTimer m_fillWait;
    bool m_awaitingFill = false;  // opened, the page's links not read yet
    bool m_newPage = false;       // a new page is coming: its first reading is news
    bool m_fromTop = false;       // opened: the cursor starts above the first title
};
