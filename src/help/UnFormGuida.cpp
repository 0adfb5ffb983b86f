#include "help/UnFormGuida.h"

#include "common/FontSubstitutes.h"
#include "ui_TFormGuida.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QTextDocument>
#include <QUrl>

TFormGuida::TFormGuida(const QString& siteOrigin, QWidget* parent)
    : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::TFormGuida>())
{
    installFontSubstitutes();
    QFont windowFont(QStringLiteral("MS Sans Serif"));
    windowFont.setPixelSize(11);
    setFont(windowFont);
    m_ui->setupUi(this);

    // The guide names the site it was built for: the home address and the site's host.
    QString text = m_ui->Memo1->toPlainText();
    text.replace(QStringLiteral("%HOME%"), siteOrigin + QStringLiteral("/page15tellora_menu_acc.html"));
    text.replace(QStringLiteral("%HOST%"), QUrl(siteOrigin).host());
    m_ui->Memo1->setPlainText(text);
    // A thin inner margin, like a plain text box: the guide's last line still fits.
    m_ui->Memo1->document()->setDocumentMargin(1);
    // Read-only, yet the arrows move a caret through it, as in any read-only text box: a screen
    // reader then reads the guide line by line.
    m_ui->Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    // Designed as a 602x468 window on a Windows frame: the client area is 586x429 at 508,150
    // plus the frame.
    setFixedSize(586, 429);
    move(508, 150);
    // Closing the guide only hides it; the program ends with the main window.
    setAttribute(Qt::WA_QuitOnClose, false);

    connect(m_ui->BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(m_ui->BitBtn1); });
}

TFormGuida::~TFormGuida() = default;

void TFormGuida::BitBtn1Click(QObject*)
{
    close();
}

// Escape closes the guide as "Uscita" does, wherever the focus is in it (the text and the button
// leave Escape to the window).
void TFormGuida::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        BitBtn1Click(this);
        return;
    }
    QWidget::keyPressEvent(event);
}

void TFormGuida::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted())
        Q_EMIT closed();
}
