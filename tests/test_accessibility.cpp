// What a screen reader gets, through Qt's accessibility interface, for the controls whose caption
// does not say what they are.
#include "help/UnFormGuida.h"
#include "common/ReadingText.h"
#include "support/ReadingWindow.h"
#include "support/TestMain.h"
#include "shell/TAnnouncement.h"
#include "ui_TFPlayListB.h"
#include "ui_TFormGuida.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>

// Asks Qt's accessible interfaces what they report for the reading window and the guide form:
// names, descriptions, roles, children and the progress bar's value. init() builds both windows
// anew and cleanup() drops them, so tests share no state through them. The two table-driven tests
// pass an object name to control(), which finds the widget; text() then reads a name or
// description from its interface. The remaining tests first act on the window, by announcing or by
// playing an article, and then read the same interfaces.
class TestAccessibility : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ReadingWindow> w;
    std::unique_ptr<TFormGuida> guide;

    // Both windows have a Memo1, so the guide's one is asked for with the prefix "FormGuida.";
    // plain "Memo1" finds the main window's. An unknown name gives null, which callers must check
    // before use.
    QWidget* control(const QString& name) const
    {
        if (name == QLatin1String("FormGuida.Memo1"))
            return guide->ui()->Memo1;
        return w->window->findChild<QWidget*>(name);
    }

    // A widget without an interface gives a visible placeholder, not an empty string, so rows that
    // expect empty text fail too instead of passing by accident.
    static QString text(QWidget* widget, QAccessible::Text which)
    {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        return iface ? iface->text(which) : QStringLiteral("<no interface>");
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and before each row of a table, so a row never
    // sees what an earlier one did to the windows.
    void init()
    {
        w = std::make_unique<ReadingWindow>();
        guide = std::make_unique<TFormGuida>(ReadingWindow::deadOrigin);
    }

    void cleanup()
    {
        guide.reset();
        w.reset();
    }

    void namesAndDescriptions_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");  // the start of it
        QTest::newRow("closed book") << "Image1" << "Libro chiuso: fermo" << "Nessuna lettura in corso";
        QTest::newRow("open book") << "Image3" << "Libro aperto: in lettura" << "Lettura in corso";
        QTest::newRow("playlist") << "ListBox1" << "PlayList" << "Articoli scelti, al massimo 10";
        QTest::newRow("progress bar") << "ScrollBar1" << "Avanzamento della lettura" << "Letto: 00 %";
        QTest::newRow("Italian quick guide") << "Memo1" << "Guida rapida" << "Come scegliere gli articoli";
        QTest::newRow("English quick guide") << "Memo2" << "Quick guide" << "How to pick the articles";
        QTest::newRow("guide text") << "FormGuida.Memo1" << "Guida di TELLORA Brevilo" << "Istruzioni per l'uso";
        // A caption that says it all keeps it as its name; its tooltip, the description, names its keys.
        QTest::newRow("button") << "btMCILeggi" << "Leggi tutto" << "Legge tutta la PlayList";
        QTest::newRow("button with a key") << "BitBSucc" << "Suc" << "Articolo successivo: Ctrl+Freccia destra";
        QTest::newRow("controls' panel") << "Panel1" << "" << "";
        QTest::newRow("page's panel") << "Panel2" << "" << "";
    }

    void namesAndDescriptions()
    {
        QFETCH(QString, control);
        QFETCH(QString, name);
        QFETCH(QString, description);
        // QFETCH has just declared a local string called control, which hides the method; this->
        // is needed to reach it.
        QWidget* widget = this->control(control);
        QVERIFY2(widget, qPrintable(control));
        QCOMPARE(text(widget, QAccessible::Name), name);
        const QString said = text(widget, QAccessible::Description);
        // Every string starts with the empty string, so an empty expectation has to be checked as
        // exact emptiness. Otherwise a prefix is enough: "Letto: 00 %" also accepts a description
        // that goes on after it.
        QVERIFY2(description.isEmpty() ? said.isEmpty() : said.startsWith(description), qPrintable(said));
    }

    // What a screen reader takes each part of the windows for: the windows are windows (a focus
    // inside something it takes for another window is dropped), the panels only group, the
    // announcements are notifications, and the box no one sees is not there at all.
    void roles_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("role");
        // The column holds int, and Qt Test checks each value's type against its column, so the
        // roles are cast here and compared as int in roles().
        QTest::newRow("main window") << "FPlayListB" << int(QAccessible::Window);
        QTest::newRow("guide window") << "FormGuida" << int(QAccessible::Window);
        QTest::newRow("controls' panel") << "Panel1" << int(QAccessible::Pane);
        QTest::newRow("page's panel") << "Panel2" << int(QAccessible::Pane);
        QTest::newRow("button") << "btMCILeggi" << int(QAccessible::Button);
    }

    void roles()
    {
        QFETCH(QString, control);
        QFETCH(int, role);
        // findChild() searches below the main window and never returns the window itself, and the
        // guide is a separate object, so both are picked by hand before control() is tried.
        QWidget* widget = control == QLatin1String("FPlayListB") ? w->window.get()
            : control == QLatin1String("FormGuida")              ? static_cast<QWidget*>(guide.get())
                                                                 : this->control(control);
        QVERIFY2(widget, qPrintable(control));
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(iface);
        QCOMPARE(int(iface->role()), role);
    }

    // Each announcement is a notification of its own, named by what it says and by nothing else,
    // shown a moment after it was said.
    void announcementIsANotification()
    {
        w->window->announce(QStringLiteral("Prova uno"));
        w->window->announce(QStringLiteral("Prova due"));
        // This must come before anything runs the event loop: both calls have returned, yet no
        // note may exist. The next line then processes events until there are two.
        QVERIFY(w->window->findChildren<TAnnouncement*>().isEmpty());
        QTRY_COMPARE(w->window->findChildren<TAnnouncement*>().size(), 2);
        QStringList said;
        for (TAnnouncement* note : w->window->findChildren<TAnnouncement*>()) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(note);
            QVERIFY(iface);
            QCOMPARE(int(iface->role()), int(QAccessible::Notification));
            QCOMPARE(iface->text(QAccessible::Description), QString());
            // isVisibleTo() asks whether the note would show if the window were shown, so the
            // window need not be on screen.
            QVERIFY(note->isVisibleTo(w->window.get()));
            said << iface->text(QAccessible::Name);
        }
        QCOMPARE(said, (QStringList{QStringLiteral("Prova uno"), QStringLiteral("Prova due")}));
    }

    void hiddenBoxNotInTheTree()
    {
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(w->window.get());
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(w->ui()->elementInfo);
        QVERIFY(window && box);
        QCOMPARE(window->indexOfChild(box), -1);
        QStringList names;
        // The box is looked for from the parent's side as well, since a screen reader walking down
        // the tree uses child() and not indexOfChild().
        for (int i = 0; i < window->childCount(); ++i) {
            QVERIFY(window->child(i));
            QVERIFY(window->child(i)->object() != w->ui()->elementInfo);
            names << window->child(i)->object()->objectName();
        }
        // The whole list is compared, order included, so any further accessible child of the
        // window makes this fail.
        QCOMPARE(names, (QStringList{QStringLiteral("Panel1"), QStringLiteral("Panel2")}));
    }

    // The bar's description follows the reading as the label on it does.
    void progressBarTellsThePercentage()
    {
        w->fill({QStringLiteral("corriere/uno.mp3")});
        w->engine->setDefaultLength(4000);
        w->ui()->btMCILeggi->click();
        w->engine->setPosition(2000);
        w->tick();

        QWidget* bar = w->ui()->ScrollBar1;
        // The expected text comes from the shared formatting function, for 2000 ms of 4000, so a
        // change of format there does not break this test.
        const QString percent = progressPercentText(2000, 4000);
        QCOMPARE(w->ui()->Label1->text(), percent);
        QVERIFY2(text(bar, QAccessible::Description).startsWith(QStringLiteral("Letto: ") + percent),
                 qPrintable(text(bar, QAccessible::Description)));
        // A bar with no interface has already failed the description check above, so the chained
        // call has one to work on.
        QAccessibleValueInterface* value = QAccessible::queryAccessibleInterface(bar)->valueInterface();
        QVERIFY(value);
        // The value is the position itself, 2000, and not a percentage such as 50.
        QCOMPARE(value->currentValue().toInt(), 2000);
    }
};

TELLORA_TEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
