#pragma once
// The figures measured inside this process: pick latency against a bare QWebChannel page, and
// time to first audio and gaps between articles against a plain playbin.
#include <QApplication>

#include <cstdint>

namespace bench {

std::int64_t threadCpuNs();

// Counts the GUI-thread CPU spent repainting top-level windows (their UpdateRequest events)
// while `counting` is on.
class BenchApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!counting || event->type() != QEvent::UpdateRequest)
            return QApplication::notify(receiver, event);
        const std::int64_t start = threadCpuNs();
        const bool result = QApplication::notify(receiver, event);
        repaintCpuNs += threadCpuNs() - start;
        ++repaints;
        return result;
    }
    bool counting = false;
    std::int64_t repaintCpuNs = 0;
    int repaints = 0;
};

}  // namespace bench
