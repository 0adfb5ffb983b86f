// The panel of the page's titles: where it lies, its heading and hint, when it reads the page's
// links, and where the keyboard goes as it opens and closes. The list inside it, with its keys and
// what it tells a screen reader, is TPageTitlesView.
#include "shell/TPageTitles.h"

#include "picking/TPageLinks.h"
#include "picking/TWebBrowser.h"
#include "shell/PageTitlesModel.h"
#include "shell/TPageTitlesView.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace {
constexpr int kFontPx = 13;
constexpr int kBorder = 2;
}  // namespace

TPageTitles::TPageTitles(TWebBrowser* browser, QWidget* parent)
    : QWidget(parent), m_browser(browser), m_model(new PageTitlesModel(this)), m_heading(new QLabel(this)),
      m_view(new View(this))
{
    hide();
    QFont f = font();
    f.setPixelSize(kFontPx);
    setFont(f);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);

    QFont bold = f;
    bold.setBold(true);
    m_heading->setFont(bold);
    m_heading->setStyleSheet(QStringLiteral("color: %1;").arg(kTitlesNavy.name()));
    m_heading->setWordWrap(true);
    m_heading->setTextFormat(Qt::PlainText);  // the page's title, markup and all
    auto* closeButton = new QToolButton(this);
    closeButton->setObjectName(QStringLiteral("closeTitles"));
    closeButton->setText(QStringLiteral("\u2715"));
    closeButton->setAutoRaise(true);
    closeButton->setFocusPolicy(Qt::NoFocus);
    closeButton->setToolTip(QStringLiteral("Chiude i titoli: Esc o Ctrl+T"));
    closeButton->setAccessibleName(QStringLiteral("Chiudi i titoli"));
    connect(closeButton, &QToolButton::clicked, this, &TPageTitles::close);
    auto* hint = new QLabel(QStringLiteral("Frecce o iniziali: scorre i titoli. Invio o doppio clic: aggiunge alla "
                                           "PlayList. Esc o Ctrl+T: chiude."),
                            this);
    hint->setWordWrap(true);
    QFont small = f;
    small.setPixelSize(11);
    hint->setFont(small);

    m_view->setObjectName(QStringLiteral("titlesList"));
    m_view->setModel(m_model);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setTextElideMode(Qt::ElideRight);
    m_view->setAccessibleDescription(QStringLiteral("Invio aggiunge il titolo alla PlayList, Esc chiude"));
    m_view->onPick = [this](const QModelIndex& index) {
        if (!index.isValid()) {
            // Nothing heard yet, so nothing is picked.
            if (onSay && m_model->rowCount() > 0)
                onSay(QStringLiteral("Nessun titolo sotto il cursore: le frecce scorrono i titoli"));
            return;
        }
        if (onPick)
            onPick(index.data(PageTitlesModel::HrefRole).toString(), index.data(Qt::DisplayRole).toString());
    };
    m_view->onClose = [this] { close(); };
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& a, const QModelIndex& b) { m_view->nameChanged(a, b); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { m_view->rowsJoined(first, last); });

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(m_heading, 1);
    top->addWidget(closeButton, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kBorder + 4, kBorder + 4, kBorder + 4, kBorder + 4);
    layout->setSpacing(4);
    layout->addLayout(top);
    layout->addWidget(m_view, 1);
    layout->addWidget(hint);

    m_fillWait.setSingleShot(true);
    m_fillWait.setInterval(kFillWaitMs);
    connect(&m_fillWait, &QTimer::timeout, this, [this] {
        m_awaitingFill = false;
        takeKeyboard();
    });

    TPageLinks* links = browser->links();
    connect(links, &TPageLinks::linksRead, this, [this](const QList<PageLink>& read) {
        m_model->setLinks(read);
        linksRead();
    });
    connect(links, &TPageLinks::linksGone, this, &TPageTitles::linksGone);
    QWebEngineView* page = browser->view();
    connect(page, &QWebEngineView::titleChanged, this, &TPageTitles::setPageName);
    setPageName(page->title());
    browser->installEventFilter(this);
    linksGone();
}

TPageTitles::~TPageTitles()
{
    onPlaced = nullptr;  // hidden as it goes: nothing is to make room any more
}

QListView* TPageTitles::list() const
{
    return m_view;
}

bool TPageTitles::hasKeyboard() const
{
    QWidget* focus = QApplication::focusWidget();
    return isVisible() && focus && (focus == this || isAncestorOf(focus));
}

void TPageTitles::setPageName(const QString& name)
{
    const QString text = name.isEmpty() ? QStringLiteral("Titoli della pagina")
                                        : QStringLiteral("Titoli della pagina %1").arg(name);
    m_heading->setText(text);
    m_view->setAccessibleName(text);
}

void TPageTitles::open()
{
    if (isVisible()) {
        takeKeyboard();
        return;
    }
    QWidget* focus = QApplication::focusWidget();
    m_returnTo = focus && !isAncestorOf(focus) ? focus : nullptr;
    placeOverPage();
    m_fromTop = true;
    show();
    raise();
    TPageLinks* links = m_browser->links();
    if (!links->hasPage()) {
        takeKeyboard();  // the page comes later: its titles fill the list as it completes
        links->watch(true);
        return;
    }
    // The keyboard comes once the links are in, so that a screen reader counts them as it
    // enters; a page that keeps its renderer busy gets kFillWaitMs.
    m_awaitingFill = true;
    m_fillWait.start();
    links->watch(true);
}

void TPageTitles::close()
{
    if (!isVisible())
        return;
    m_browser->links()->watch(false);
    m_fillWait.stop();
    m_awaitingFill = false;
    const bool had = hasKeyboard();
    QWidget* back = m_returnTo;
    m_returnTo = nullptr;
    if (had) {
        QWidget* to = back && back->isVisible() && back->isEnabled() ? back : m_browser->view();
        to->setFocus(Qt::OtherFocusReason);
        if (m_browser->isAncestorOf(to))
            tellPageFocus();
    }
    hide();
}

// The page given the keyboard back says nothing of its own to a screen reader: the engine tells
// of the element with the page's focus only when that focus moves (see TWebBrowser::refocus).
void TPageTitles::tellPageFocus()
{
    if (!QAccessible::isActive())
        return;
    QTimer::singleShot(0, this, [this] {
        if (m_browser->view()->isAncestorOf(QApplication::focusWidget()))
            m_browser->refocus();
    });
}

void TPageTitles::takeKeyboard()
{
    if (!isVisible() || m_view->hasFocus())
        return;
    if (m_fromTop) {
        // Each time from the top, with no title under the cursor: a screen reader says the list
        // and how many it holds, and the first Down says the first title.
        m_fromTop = false;
        m_view->setCurrentIndex(QModelIndex());
    }
    m_view->setFocus(Qt::OtherFocusReason);
}

void TPageTitles::linksRead()
{
    const bool first = m_awaitingFill || m_newPage;
    m_newPage = false;
    m_view->emptyText = QStringLiteral("Nessun articolo in questa pagina");
    m_view->viewport()->update();
    if (m_awaitingFill) {
        m_awaitingFill = false;
        m_fillWait.stop();
        takeKeyboard();
    } else if (first && hasKeyboard() && m_model->rowCount() > 0) {
        m_view->setCurrentIndex(m_model->index(0));  // a new page: its first title
    }
    if (first && m_model->rowCount() == 0 && onSay)
        onSay(QStringLiteral("Nessun articolo in questa pagina"));
}

void TPageTitles::linksGone()
{
    m_model->clear();
    m_newPage = true;
    m_view->emptyText = QStringLiteral("Caricamento della pagina\u2026");
    m_view->viewport()->update();
}

void TPageTitles::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (onPlaced)
        onPlaced();
}

void TPageTitles::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (onPlaced)
        onPlaced();
}

void TPageTitles::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (onPlaced)
        onPlaced();
}

void TPageTitles::placeOverPage()
{
    const QRect page = m_browser->geometry();
    const int w = std::min(kWidth, page.width());
    setGeometry(page.right() - w + 1, page.top(), w, page.height());
}

bool TPageTitles::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_browser && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeOverPage();
    return QWidget::eventFilter(watched, event);
}

void TPageTitles::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QPen(kTitlesNavy, kBorder));
    painter.drawRect(rect().adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2));
}
