/*
 * Holds the single definition of each shared variable. The starting values here and the
 * assignments in resetSharedState must agree, or a reset would differ from a fresh start.
 */
#include "shell/SharedState.h"

com::IHTMLDocument2Ptr CurrentDocument;
QString LinkMarker;
QString HoveredHref;
bool LinkHasArticle = false;
std::int32_t ScanPos = 0;
QString ArticleName;
QString CurrentFileName;
QString HomeAddress;
std::int32_t PlayIndex = 0;
std::int32_t ListScanIndex = 0;
bool ReadingStarted = false;

void resetSharedState()
{
    CurrentDocument.reset();
    LinkMarker.clear();
    HoveredHref.clear();
    LinkHasArticle = false;
    ScanPos = 0;
    ArticleName.clear();
    CurrentFileName.clear();
    HomeAddress.clear();
    PlayIndex = 0;
    ListScanIndex = 0;
    ReadingStarted = false;
}
