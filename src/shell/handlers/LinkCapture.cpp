// Link capture: a mouse-over on an article link appends the article to the playlist.

#include "shell/ArticleEntry.h"
#include "shell/SharedState.h"
#include "common/SoundLayer.h"
#include "shell/TFPlayListB.h"
#include "common/TelloraError.h"
#include "ui_TFPlayListB.h"

#include <QTextDocument>
#include <QListWidget>
#include <QTimer>

namespace {

// 1-based position of the first occurrence of `part` in `text`; 0 when there is none (an empty
// part is never found).
qsizetype position(const QString& part, const QString& text)
{
    if (part.isEmpty())
        return 0;
    return text.indexOf(part) + 1;
}

// Lower case for the letters A to Z only; everything else stays as it is.
QString asciiLower(QString text)
{
    for (QChar& c : text) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return text;
}

// Whether `marker` occurs in `text` and its first occurrence is followed by at least one
// character: the link test of every way to pick.
bool markerFollowed(const QString& text, const QString& marker)
{
    const qsizetype p = position(marker, text);
    const qsizetype e = text.size() - marker.size() + 1;  // where the marker would end the text
    return p != 0 && p != e;
}

// A document call that hands back nothing has failed.
template <typename T>
T required(T object, const char* what)
{
    if (!object)
        throw TelloraError(QStringLiteral("The document gave no %1").arg(QLatin1String(what)));
    return object;
}

}  // namespace

QString articleEntryOf(const QString& href)
{
    const QString marker = QStringLiteral("/Giornali/");
    if (!markerFollowed(href, marker))
        return QString();
    return href.mid(href.indexOf(marker) + marker.size());
}

bool TFPlayListB::readingHoldsPicks() const
{
    return Timer1->isActive();
}

bool TFPlayListB::playlistIsFull() const
{
    return m_ui->ListBox1->count() >= kPlaylistCapacity;
}

void TFPlayListB::announceFullPlaylist(const QString& title, Repeat repeat)
{
    announce(QStringLiteral("PlayList piena, %1 di %1: %2 non aggiunto").arg(kPlaylistCapacity).arg(title), repeat);
}

void TFPlayListB::DocumentMouseOver()
{
    if (readingHoldsPicks() || !CurrentDocument)
        return;

    const auto window = required(CurrentDocument->parentWindow(), "window");
    const auto event = required(window->event(), "event");
    const auto element = required(event->srcElement(), "element");

    m_ui->elementInfo->clear();
    LinkHasArticle = false;

    if (asciiLower(element->tagName()) != QLatin1String("a"))
        return;

    // The value as text; a null value gives an empty text.
    const QString href = element->getAttribute(QStringLiteral("href"), 0).toString();
    const QString title = element->innerText();
    m_ui->elementInfo->appendPlainText(href);
    LinkMarker = QStringLiteral("/Giornali/");
    HoveredHref = href;

    if (!HoveredHref.isEmpty()) {
        IsArticleLink(HoveredHref, LinkMarker);
        if (LinkHasArticle) {
            ScanPos = static_cast<std::int32_t>(position(QStringLiteral("/Giornali/"), HoveredHref));
            if (ScanPos != 0) {
                // Everything after the first marker, up to the end of the link. ScanPos is
                // 1-based: the marker is 10 characters long, so adding 9 puts ScanPos on its
                // closing slash, and the loop steps once before taking each character.
                // IsArticleLink has made sure at least one character follows the marker.
                ArticleName.clear();
                ScanPos += 9;
                do {
                    ++ScanPos;
                    ArticleName += HoveredHref.at(ScanPos - 1);
                } while (ScanPos < HoveredHref.size());
            }
        }
    }

    // Also runs on the name remembered from an earlier hover when this link gave none.
    if (!ArticleName.isEmpty()) {
        const bool listed = playlistRow(ArticleName) >= 0;
        if (!listed && !playlistIsFull()) {
            m_ui->ListBox1->addItem(newPlaylistEntry(ArticleName, LinkHasArticle ? title : QString()));
            soundPlayer().playSoundAsync(kNavigationStartSound);
        } else if (!listed && LinkHasArticle) {
            // A new article the full list turns away: heard, not silently lost.
            announceFullPlaylist(title.isEmpty() ? ArticleName : title);
        }
    }
}

QListWidgetItem* newPlaylistEntry(const QString& entry, const QString& title)
{
    // The entry stays the file's path; a screen reader calls it by the title its link showed, and
    // its tooltip shows that title, which the narrow list cannot.
    auto* item = new QListWidgetItem(entry);
    if (!title.isEmpty()) {
        item->setData(Qt::AccessibleTextRole, title);
        // The page's text, shown as it is: a tooltip would take what looks like markup in it
        // for its own.
        item->setData(Qt::ToolTipRole, Qt::mightBeRichText(title) ? QStringLiteral("<p>%1</p>").arg(title.toHtmlEscaped())
                                                                   : title);
    }
    return item;
}

bool TFPlayListB::IsArticleLink(const QString& text, const QString& marker)
{
    LinkHasArticle = markerFollowed(text, marker);
    return LinkHasArticle;
}
