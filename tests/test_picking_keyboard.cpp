// Picking from the keyboard with the real browser on the demo site: a link the user's Tab (or
// Shift+Tab) reaches joins the playlist as a mouse-over would; a focus that a page script moves
// does not, even right after a key.

#include "support/PickingSession.h"
#include "support/TestMain.h"

#include <QTimer>

namespace {
const QString kPaper = QStringLiteral("vocevalbrina");  // twelve short articles, two long ones, two other links

QString entry(int n)
{
    return QStringLiteral("vocevalbrina/art%1.mp3").arg(n, 2, 10, QLatin1Char('0'));
}
}  // namespace

class TestPickingKeyboard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        session = std::make_unique<PickingSession>();
        QVERIFY2(session->start(), qPrintable(session->site.errorOutput()));
        QVERIFY(session->openPaper(kPaper));
        session->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(session->window.get()));
        session->view()->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(session->view()->focusProxy()->hasFocus());
    }
    void cleanup() { session.reset(); }

    void focusFromKeys_data();
    void focusFromKeys();

private:
    QWidget* page() const { return session->view()->focusProxy(); }

    // Puts a focusable mark next to the link with this href (before it for Tab, after it for
    // Shift+Tab) and gives it the focus from a script, so the next key lands on the link.
    void markNextTo(const QString& href, bool after)
    {
        const QVariant ok = session->runPageScript(QStringLiteral(
            "(function () { var a = document.querySelector('a[href=\"%1\"]');"
            "  var m = document.createElement('span'); m.tabIndex = 0; m.textContent = '.';"
            "  a.parentNode.insertBefore(m, %2); m.focus(); return document.activeElement === m; })()")
                                                           .arg(href, after ? QStringLiteral("a.nextSibling") : QStringLiteral("a")));
        QVERIFY2(ok.toBool(), qPrintable(href));
    }

    bool focused(const QString& href)
    {
        return session->runPageScript(QStringLiteral("document.activeElement.getAttribute('href') === '%1'").arg(href))
            .toBool();
    }

    std::unique_ptr<PickingSession> session;
};

void TestPickingKeyboard::focusFromKeys_data()
{
    QTest::addColumn<QString>("how");         // what reaches the link
    QTest::addColumn<QString>("href");        // the link, as written in the page
    QTest::addColumn<int>("alreadyPicked");   // entries in the list before (art01 onwards)
    QTest::addColumn<QStringList>("added");   // what joins the list, the last key's link included

    // Every row ends with Tab onto the twelfth article: once that has arrived, anything the row's
    // own action caused has arrived too. It joins unless the list is full.
    const QString last = entry(12);
    QTest::newRow("Tab onto an article") << "tab" << "/Giornali/vocevalbrina/art03.mp3" << 0
                                         << QStringList{entry(3), last};
    QTest::newRow("Shift+Tab onto an article") << "backtab" << "/Giornali/vocevalbrina/art05.mp3" << 0
                                               << QStringList{entry(5), last};
    QTest::newRow("Tab onto a link that is not an article") << "tab" << "/chisiamo.html" << 0 << QStringList{last};
    QTest::newRow("Tab onto an eleventh article") << "tab" << "/Giornali/vocevalbrina/art11.mp3" << 10
                                                  << QStringList{};
    QTest::newRow("Tab onto an article while the reading timer runs") << "tab while timer"
                                                                      << "/Giornali/vocevalbrina/art04.mp3" << 0
                                                                      << QStringList{last};
    QTest::newRow("focus moved by a script") << "script" << "/Giornali/vocevalbrina/art06.mp3" << 0
                                             << QStringList{last};
    QTest::newRow("focus moved by a script just after a key") << "script after key"
                                                              << "/Giornali/vocevalbrina/art07.mp3" << 0
                                                              << QStringList{last};
}

void TestPickingKeyboard::focusFromKeys()
{
    QFETCH(QString, how);
    QFETCH(QString, href);
    QFETCH(int, alreadyPicked);
    QFETCH(QStringList, added);

    QStringList before;
    for (int n = 1; n <= alreadyPicked; ++n)
        before << entry(n);
    for (const QString& e : before)
        session->listBox()->addItem(e);

    if (how == QLatin1String("tab") || how == QLatin1String("tab while timer")) {
        if (how == QLatin1String("tab while timer"))
            session->window->Timer1->start();
        markNextTo(href, false);
        QTest::keyClick(page(), Qt::Key_Tab);
    } else if (how == QLatin1String("backtab")) {
        markNextTo(href, true);
        QTest::keyClick(page(), Qt::Key_Backtab, Qt::ShiftModifier);
    } else if (how == QLatin1String("script")) {
        session->runPageScript(QStringLiteral("document.querySelector('a[href=\"%1\"]').focus(); true").arg(href));
    } else if (how == QLatin1String("script after key")) {
        // The page answers a key by moving the focus, a moment later.
        session->runPageScript(QStringLiteral(
            "document.addEventListener('keydown', function () { setTimeout(function () {"
            "  document.querySelector('a[href=\"%1\"]').focus(); }, 30); }, { once: true }); true").arg(href));
        QTest::keyClick(page(), Qt::Key_X);
    }
    QTRY_VERIFY_WITH_TIMEOUT(focused(href), 5000);
    if (session->window->Timer1->isActive()) {
        // Let the focus's report arrive while the timer still runs.
        QTest::qWait(500);
        session->window->Timer1->stop();
    }

    const QString lastHref = QStringLiteral("/Giornali/vocevalbrina/art12.mp3");
    markNextTo(lastHref, false);
    QTest::keyClick(page(), Qt::Key_Tab);
    QTRY_COMPARE_WITH_TIMEOUT(HoveredHref, session->site.origin() + lastHref, 5000);

    QCOMPARE(session->playlist(), before + added);
    QCOMPARE(session->sounds.played, QStringList(added.size(), kNavigationStartSound));
    QVERIFY(session->errors.shown.isEmpty());
}

TELLORA_TEST_MAIN(TestPickingKeyboard)
#include "test_picking_keyboard.moc"
