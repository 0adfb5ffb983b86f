#pragma once
#include "reading/MediaEngine.h"
#include "reading/TMediaPlayer.h"
#include "shell/SharedState.h"
#include "shell/TFPlayListB.h"
#include "support/FakeMediaEngine.h"
#include "support/RecordingErrorDisplay.h"
#include "support/RecordingSoundPlayer.h"
// The includer generates ui_TFPlayListB.h (it must include it too).
#include "ui_TFPlayListB.h"

#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>

// The real main window, from fresh shared state, with recorders in place of the error boxes and
// the chimes.
//
//   ReadingWindow w;                            // the reading handlers' tests: a scripted engine
//                                               // (w.engine) and an origin where nothing listens
//   ReadingWindow live(server.origin(), nullptr);  // a real site, the program's own engine
struct ReadingWindow {
    // Nothing listens here: the browser's start-up navigation fails quietly.
    static inline const QString deadOrigin = QStringLiteral("http://127.0.0.1:9");

    RecordingErrorDisplay errors;
    RecordingSoundPlayer sounds;
    FakeMediaEngine* engine = nullptr;  // the scripted engine the window plays through, if it is one
    std::unique_ptr<TFPlayListB> window;

    // The window on `origin`, playing through `mediaEngine` (the program's own when null). Errors
    // go to `errorDisplay` when one is given, else to `errors`.
    ReadingWindow(const QString& origin, std::unique_ptr<IMediaEngine> mediaEngine,
                  IErrorDisplay* errorDisplay = nullptr)
    {
        resetSharedState();
        engine = dynamic_cast<FakeMediaEngine*>(mediaEngine.get());
        TFPlayListBServices services;
        services.errorDisplay = errorDisplay ? errorDisplay : &errors;
        services.soundPlayer = &sounds;
        services.mediaEngine = std::move(mediaEngine);
        window = std::make_unique<TFPlayListB>(origin, std::move(services));
    }

    explicit ReadingWindow(IErrorDisplay* errorDisplay = nullptr)
        : ReadingWindow(deadOrigin, std::make_unique<FakeMediaEngine>(), errorDisplay)
    {
    }

    Ui::TFPlayListB* ui() const { return window->ui(); }
    // Where the scripted window fetches a playlist entry.
    static QString address(const QString& entry) { return deadOrigin + QStringLiteral("/Giornali/") + entry; }

    void fill(const QStringList& entries)
    {
        for (const QString& e : entries)
            ui()->ListBox1->addItem(e);
    }

    // One timer tick, run the way the platform runs it (errors go to the display), without
    // letting the real timer fire in between.
    void tick() { window->runHandler([this] { window->Timer1Timer(window->Timer1); }); }

    // The medium now open plays to its end and the next tick notices.
    void finishAndTick()
    {
        engine->finishCurrent();
        tick();
    }

    bool readingShown() const { return !ui()->Image3->isHidden() && ui()->Image1->isHidden(); }
    bool idleShown() const { return ui()->Image3->isHidden() && !ui()->Image1->isHidden(); }
};
