#pragma once
#include "reading/MediaEngine.h"
#include "shell/SharedState.h"
#include "shell/TFPlayListB.h"
#include "support/RecordingErrorDisplay.h"
#include "support/RecordingSoundPlayer.h"

#include <QString>
#include <memory>

// The real main window on `origin`, from fresh shared state, with recorders in place of the error
// boxes and the chimes. With no engine given it plays through the program's own.
struct RecordedWindow {
    RecordingErrorDisplay errors;
    RecordingSoundPlayer sounds;
    std::unique_ptr<TFPlayListB> window;

    explicit RecordedWindow(const QString& origin, std::unique_ptr<IMediaEngine> engine = nullptr)
    {
        resetSharedState();
        TFPlayListBServices services;
        services.errorDisplay = &errors;
        services.soundPlayer = &sounds;
        services.mediaEngine = std::move(engine);
        window = std::make_unique<TFPlayListB>(origin, std::move(services));
    }
};
