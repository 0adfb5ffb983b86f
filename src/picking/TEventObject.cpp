#include "picking/TEventObject.h"

HRESULT TEventObject::Invoke(long dispIdMember)
{
    if (dispIdMember != DISPID_VALUE)
        return E_NOTIMPL;
    if (OnEvent) {
        // OnEvent reports its own errors (the window binds it through its error display); this
        // is only the last guard so that nothing unwinds into the document's dispatch.
        try {
            OnEvent();
        } catch (...) {
        }
    }
    return S_OK;
}
