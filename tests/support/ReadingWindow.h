#pragma once
#include "reading/TMediaPlayer.h"
#include "shell/SharedState.h"
#include "shell/TFPlayListB.h"
#include "support/FakeMediaEngine.h"
#include "support/RecordingErrorDisplay.h"
#include "support/RecordingSoundPlayer.h"
// The includer generates ui_TFPlayListB.h (it must include it too).
#include "ui_TFPlayListB.h"

#include <QStringList>
#include <QTimer>
#include <memory>

// A main window wired to a scripted engine and recorders, for the reading handlers' tests.
// Nothing listens at the origin: the browser's start-up navigation fails quietly.
struct ReadingWindow {
    static inline const QString origin = QStringLiteral("http://127.0.0.1:9");

    RecordingErrorDisplay errors;
    RecordingSoundPlayer sounds;
    FakeMediaEngine* engine = nullptr;
    std::unique_ptr<TFPlayListB> window;

    explicit ReadingWindow(IErrorDisplay* errorDisplay = nullptr)
    {
        resetSharedState();
        TFPlayListBServices services;
        services.errorDisplay = errorDisplay ? errorDisplay : &errors;
        services.soundPlayer = &sounds;
        engine = new FakeMediaEngine;
        services.mediaEngine.reset(engine);
        window = std::make_unique<TFPlayListB>(origin, std::move(services));
    }

    Ui::TFPlayListB* ui() const { return window->ui(); }
    static QString address(const QString& entry) { return origin + QStringLiteral("/Giornali/") + entry; }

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
