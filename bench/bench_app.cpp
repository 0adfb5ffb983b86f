// The real program's windows, built as main() builds them but on a given site origin, for the
// measurements that need a process of their own.
//
//   tellora-bench-app <origin> [--read <entry>,<entry>,...] [--stay]
//
// Prints "DOC <ns>" at the first DocumentComplete of the home page. With --read it then puts the
// entries in the playlist, prints "READING <ns>", presses "Leggi tutto", prints "DONE <ns>" once
// the last entry has played to its end, and waits for its stdin to close; a line "stop" on its
// stdin presses "StopCancTutto" and prints "STOPPED <ns>". Without --read it exits after "DOC",
// unless --stay keeps it open (idle on the home page) until its stdin closes.
#include "BenchCommon.h"

#include "help/UnFormGuida.h"
#include "picking/TWebBrowser.h"
#include "shell/TFPlayListB.h"
#include "ui_TFPlayListB.h"

#include <QApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QTimer>

int main(int argc, char** argv)
{
    bench::prepareEnvironment();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: tellora-bench-app <origin> [--read <entry>,...]\n");
        return 2;
    }
    const int readAt = int(args.indexOf(QStringLiteral("--read")));
    const QStringList entries = readAt > 0 ? args.value(readAt + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)
                                           : QStringList();
    const bool stay = args.contains(QStringLiteral("--stay"));

    TFPlayListB mainWindow(args[1]);
    TFormGuida guide(mainWindow.siteOrigin());
    mainWindow.setGuideWindow(&guide);
    Ui::TFPlayListB* ui = mainWindow.ui();

    bool first = true;
    auto startReading = [&] {
        for (const QString& e : entries)
            ui->ListBox1->addItem(e);
        bench::report("READING", bench::nowNs());
        ui->btMCILeggi->click();
    };

    // The last article has played to its end when the idle picture comes back on its number.
    // Watched by event rather than polled, so the watching costs the GUI thread nothing.
    struct EndWatch : QObject {
        Ui::TFPlayListB* ui = nullptr;
        QString last;
        bool done = false;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Show && !done && ui->NStrLink->text() == last) {
                done = true;
                bench::report("DONE", bench::nowNs());
            }
            return false;
        }
    } endWatch;
    endWatch.ui = ui;
    endWatch.last = QString::number(entries.size());
    if (!entries.isEmpty())
        ui->Image1->installEventFilter(&endWatch);

    // The window's own handler keeps running; the first completed home page is stamped.
    TWebBrowser* browser = ui->WebBrowser1;
    auto windowHandler = browser->OnDocumentComplete;
    browser->OnDocumentComplete = [&, windowHandler](QObject* s, com::IDispatch* d, const QVariant& url) {
        windowHandler(s, d, url);
        if (!first || url.toString() != mainWindow.homeAddress())
            return;
        first = false;
        bench::report("DOC", bench::nowNs());
        if (entries.isEmpty()) {
            if (!stay)
                QTimer::singleShot(0, &app, &QApplication::quit);
        } else
            QTimer::singleShot(0, &app, startReading);
    };

    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buf[256];
        const ssize_t n = read(0, buf, sizeof buf);
        if (n <= 0) {
            input.setEnabled(false);
            app.quit();
        } else if (QByteArray(buf, int(n)).contains("stop")) {
            ui->btMCIStop->click();
            bench::report("STOPPED", bench::nowNs());
        }
    });

    mainWindow.show();
    return app.exec();
}
