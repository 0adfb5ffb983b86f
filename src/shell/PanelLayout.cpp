// The window's layout, placed by hand rather than by a Qt layout so that every control keeps its
// designed pixel size: Panel1 on top with its controls side by side, Panel2 below holding the page
// and the bar, splitters that resize their neighbour.
#include "shell/TFPlayListB.h"

#include "shell/StateLine.h"
#include "shell/TSplitter.h"
#include "ui_TFPlayListB.h"

#include <algorithm>

namespace {
constexpr int kPanel1Height = 109;
constexpr int kBevel = 1;
constexpr int kSplitterMinSize = 30;
}  // namespace

int halfRoundedToEven(int width)
{
    const int half = width / 2;
    if (width % 2 == 0)
        return half;
    return (half % 2 == 0) ? half : half + 1;
}

// Panel1 sits on top at its designed height; Panel2 takes the rest, with the scroll bar along its
// bottom and the browser filling what is left inside the panel's bevel.
void TFPlayListB::alignControls()
{
    const int w = width();
    const int h = height();
    m_ui->Panel1->setGeometry(0, 0, w, kPanel1Height);
    const int p2h = std::max(0, h - kPanel1Height);
    m_ui->Panel2->setGeometry(0, kPanel1Height, w, p2h);
    const int innerW = std::max(0, w - 2 * kBevel);
    const int innerH = std::max(0, p2h - 2 * kBevel);
    const int barH = m_ui->ScrollBar1->height();
    m_ui->ScrollBar1->setGeometry(kBevel, kBevel + innerH - barH, innerW, barH);  // stays on the bottom edge
    m_ui->WebBrowser1->setGeometry(kBevel, kBevel, innerW, std::max(0, innerH - barH));
    placeStateLine();
    stackPanel1();
}

// The left-aligned controls of Panel1 stand side by side from its left edge, in this order.
void TFPlayListB::stackPanel1()
{
    QWidget* stack[] = {m_ui->Splitter1, m_ui->Memo1, m_ui->Memo2, m_ui->Splitter2,
                        m_ui->Splitter3, m_ui->ListBox1, m_ui->Splitter5};
    int x = kBevel;
    const int h = kPanel1Height - 2 * kBevel;
    for (QWidget* w : stack) {
        w->setGeometry(x, kBevel, w->width(), h);
        x += w->width();
    }
}

// A splitter resizes the nearest control on its left (a splitter next to another splitter
// reaches past it). No control gets narrower than 30 px, and the stack stays inside the panel.
void TFPlayListB::onSplitterDragged(TSplitter* splitter, int deltaX)
{
    QWidget* stack[] = {m_ui->Splitter1, m_ui->Memo1, m_ui->Memo2, m_ui->Splitter2,
                        m_ui->Splitter3, m_ui->ListBox1, m_ui->Splitter5};
    const auto it = std::find(std::begin(stack), std::end(stack), splitter);
    QWidget* target = nullptr;
    for (auto p = it; p != std::begin(stack);) {
        --p;
        if (!qobject_cast<TSplitter*>(*p)) {
            target = *p;
            break;
        }
    }
    if (!target)
        return;
    int total = 0;
    for (QWidget* w : stack)
        total += w->width();
    const int room = (m_ui->Panel1->width() - 2 * kBevel) - total;
    const int newWidth = std::clamp(target->width() + deltaX, kSplitterMinSize,
                                    std::max(kSplitterMinSize, target->width() + room));
    target->resize(newWidth, target->height());
    stackPanel1();
}
