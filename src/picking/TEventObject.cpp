#include "picking/TEventObject.h"

com::HRESULT TEventObject::Invoke(long dispIdMember)
{
    if (dispIdMember != com::DISPID_VALUE)
        return com::E_NOTIMPL;
    if (OnEvent) {
        // OnEvent reports its own errors (the window binds it through its error display); this
        // is only the last guard so that nothing unwinds into the document's dispatch.
        try {
            OnEvent();
        } catch (...) {
        }
    }
    return com::S_OK;
}
