#include "shell/SharedState.h"
#include "shell/TFPlayListB.h"
#include "ui_TFPlayListB.h"

// Placeholder wiring until the reading sequence lands.
void TFPlayListB::connectReadingHandlers() {}
void TFPlayListB::btMCILeggiClick(QObject*) {}
void TFPlayListB::Timer1Timer(QObject*) {}
void TFPlayListB::BitBPrecClick(QObject*) {}
void TFPlayListB::BitBSuccClick(QObject*) {}
void TFPlayListB::PausaLeggiClick(QObject*) {}
void TFPlayListB::ScrollBar1Scroll(QObject*) {}
void TFPlayListB::btMCIStopClick(QObject*) {}
void TFPlayListB::ListBox1Click(QObject*) {}
void TFPlayListB::BitBtn1Click(QObject*) {}
