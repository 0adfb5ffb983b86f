#include "shell/StateLine.h"

#include "reading/TMediaPlayer.h"
#include "shell/PlaybackSpeed.h"
#include "shell/TFPlayListB.h"
#include "shell/TPageTitles.h"
#include "shell/Transport.h"
#include "ui_TFPlayListB.h"

#include <QFontMetrics>
#include <cmath>

namespace {
constexpr int kMargin = 2;  // from the page's bottom edge
// Clear of the page's own scroll bar along its right edge (15 px in the browser engine).
constexpr int kRightMargin = 18;
const QString kSeparator = QStringLiteral(" · ");

QString capitalised(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}
}  // namespace

StateLine::StateLine(TFPlayListB& window, QWidget* parent) : QLabel(parent), m_window(window)
{
    setObjectName(QStringLiteral("StateLine"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setStyleSheet(QStringLiteral("QLabel { font: bold 13px \"MS Sans Serif\"; color: #000080; background: #ffffe1;"
                                 " border: 1px solid #808080; padding: 1px 6px; }"));
    hide();

    m_minute.setSingleShot(true);
    m_minute.setTimerType(Qt::PreciseTimer);  // the minute shown changes when it should, not seconds later
    connect(&m_minute, &QTimer::timeout, this, &StateLine::refresh);
    m_sentence.setSingleShot(true);
    m_sentence.setInterval(kShownSentenceMs);
    connect(&m_sentence, &QTimer::timeout, this, &StateLine::refresh);

    connect(window.ui()->MediaPlayer1, &TMediaPlayer::rateChanged, this, &StateLine::refresh);
    connect(&window.transport(), &Transport::volumeChanged, this, &StateLine::refresh);
    connect(&window.transport(), &Transport::endChanged, this, &StateLine::refresh);
}

QStringList StateLine::settingsParts(const TFPlayListB& window)
{
    const Transport& transport = window.transport();
    QStringList parts;
    if (const double rate = window.ui()->MediaPlayer1->rate(); rate != 1.0)
        parts << QStringLiteral("velocità %1").arg(speedCaption(rate));
    if (const double volume = transport.volume(); volume != 1.0)
        parts << (volume == 0 ? QStringLiteral("volume 0 %: in silenzio") : volumeCaption(volume));
    if (transport.endsAfterThis())
        parts << QStringLiteral("fine dopo questo articolo");
    if (const qint64 left = transport.timedEndLeftMs(); left >= 0) {
        const qint64 minutes = std::max<qint64>(1, (left + transport.minuteMs() - 1) / transport.minuteMs());
        parts << (minutes == 1 ? QStringLiteral("fine tra 1 minuto") : QStringLiteral("fine tra %1 minuti").arg(minutes));
    }
    return parts;
}

void StateLine::refresh()
{
    if (m_sentence.isActive())
        return;  // the sentence Ctrl+I shows stays its few seconds
    QStringList parts = settingsParts(m_window);
    for (QString& part : parts)
        part = capitalised(part);
    showText(parts.join(kSeparator));
    countDown();
}

void TFPlayListB::connectStateLine()
{
    m_stateLine = new StateLine(*this, m_ui->Panel2);
    placeStateLine();
    m_stateLine->refresh();
}

void TFPlayListB::placeStateLine()
{
    if (!m_stateLine)
        return;
    // The line stays in sight beside the list of the page's titles, which lies over the page's right.
    QRect area = m_ui->WebBrowser1->geometry();
    if (m_titles && m_titles->isVisible())
        area.setRight(std::min(area.right(), m_titles->geometry().left() - 1));
    m_stateLine->placeIn(area);
}

void StateLine::countDown()
{
    // Once a minute while a timed end counts down, at the moment the minutes left change.
    const Transport& transport = m_window.transport();
    const qint64 left = transport.timedEndLeftMs();
    if (left <= 0) {
        m_minute.stop();
        return;
    }
    const qint64 intoMinute = left % transport.minuteMs();
    m_minute.start(int(intoMinute == 0 ? transport.minuteMs() : intoMinute) + 1);
}

void StateLine::showSentence(const QString& sentence)
{
    showText(sentence);
    m_sentence.start();
}

void StateLine::showText(const QString& text)
{
    m_full = text;
    if (text.isEmpty()) {
        setText(QString());
        hide();
        return;
    }
    ensurePolished();  // the style sheet's font
    const int widest = std::max(0, m_area.width() - kMargin - kRightMargin);
    const QFontMetrics metrics(font());
    // Padding and border: what the style sheet adds around the text.
    const int frame = 2 * (6 + 1);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, std::max(0, widest - frame));
    if (shown != this->text())
        setText(shown);
    const QSize size(std::min(widest, metrics.horizontalAdvance(shown) + frame + 2), metrics.height() + 4);
    setGeometry(m_area.right() + 1 - kRightMargin - size.width(), m_area.bottom() + 1 - kMargin - size.height(),
                size.width(), size.height());
    raise();
    QLabel::show();
}

void StateLine::placeIn(const QRect& area)
{
    m_area = area;
    if (!isHidden())
        showText(m_full);
}
