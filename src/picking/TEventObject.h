#pragma once
#include "picking/HtmlDocument.h"

#include <functional>

// The object a document calls on every mouse-over once it is installed as the document's
// onmouseover handler. It only forwards the call to OnEvent. Shared ownership stands in for
// reference counting: the document holding it in onmouseover keeps it alive.
class TEventObject : public com::IDispatch {
public:
    std::function<void()> OnEvent;

    // DISPID_VALUE (the document's call): runs OnEvent if set and answers S_OK, even when
    // OnEvent failed, so that nothing is thrown back into the document. Any other member:
    // E_NOTIMPL, and OnEvent is not run.
    com::HRESULT Invoke(long dispIdMember) override;
};
