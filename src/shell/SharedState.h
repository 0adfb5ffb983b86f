#pragma once
#include "picking/HtmlDocument.h"

#include <QString>
#include <cstdint>

// The state the picking and reading handlers share. One set per process, alive for the whole
// run; the handlers read and write it directly. The rest of the state lives in the main window's
// controls (list items, the two counter captions, the timer's enabled flag, the book pictures).

extern com::IHTMLDocument2Ptr CurrentDocument;  // document of the page last completed, or empty
extern QString LinkMarker;                 // "/Giornali/", set on every hover over an anchor
extern QString HoveredHref;                // link of the hovered anchor
extern bool LinkHasArticle;                // article-link test result for the last anchor
extern std::int32_t ScanPos;               // 1-based cursor of the name extraction
extern QString ArticleName;                // article file name last extracted from a link
extern QString CurrentFileName;            // playlist entry being opened
extern QString HomeAddress;                // home address as last used by "HomeGiornali"
extern std::int32_t PlayIndex;             // 0-based playlist position being read
extern std::int32_t ListScanIndex;         // loop position of the list-click scan
extern bool ReadingStarted;                // set by "Leggi tutto", never cleared

// Puts every variable back to its start-of-process value (used by tests between cases).
void resetSharedState();
