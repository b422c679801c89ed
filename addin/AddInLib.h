// The 1C external-component interfaces, as the platform publishes them: their
// IIDs and their operations in slot order. Only IInitDone and
// ILanguageExtender are implemented here; the others are obtained from the
// host and never called, so their operations are declared for the layout only.
#pragma once

#include "platform/com.h"

extern "C" {
extern const IID IID_IInitDone;
extern const IID IID_ILanguageExtender;
extern const IID IID_IAsyncEvent;
extern const IID IID_IStatusLine;
extern const IID IID_IExtWndsSupport;
}

namespace nomvex {

struct IInitDone : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Init(IDispatch* connection) = 0;
    virtual HRESULT STDMETHODCALLTYPE Done() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInfo(SAFEARRAY** info) = 0;

protected:
    ~IInitDone() = default;
};

struct ILanguageExtender : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE RegisterExtensionAs(BSTR* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNProps(LONG* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindProp(BSTR name, LONG* number) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPropName(LONG number, LONG alias, BSTR* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPropVal(LONG number, VARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPropVal(LONG number, VARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsPropReadable(LONG number, BOOL* flag) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsPropWritable(LONG number, BOOL* flag) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNMethods(LONG* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindMethod(BSTR name, LONG* number) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMethodName(LONG number, LONG alias, BSTR* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNParams(LONG number, LONG* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetParamDefValue(LONG method, LONG parameter,
                                                       VARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE HasRetVal(LONG number, BOOL* flag) = 0;
    virtual HRESULT STDMETHODCALLTYPE CallAsProc(LONG number, SAFEARRAY** params) = 0;
    virtual HRESULT STDMETHODCALLTYPE CallAsFunc(LONG number, VARIANT* result,
                                                 SAFEARRAY** params) = 0;

protected:
    ~ILanguageExtender() = default;
};

struct IAsyncEvent : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetEventBufferDepth(LONG depth) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetEventBufferDepth(LONG* depth) = 0;
    virtual HRESULT STDMETHODCALLTYPE ExternalEvent(BSTR source, BSTR message, BSTR data) = 0;
    virtual HRESULT STDMETHODCALLTYPE CleanBuffer() = 0;

protected:
    ~IAsyncEvent() = default;
};

struct IStatusLine : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetStatusLine(BSTR text) = 0;
    virtual HRESULT STDMETHODCALLTYPE ResetStatusLine() = 0;

protected:
    ~IStatusLine() = default;
};

struct IExtWndsSupport : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetAppMainFrame(void** window) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAppMDIFrame(void** window) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateAddInWindow(BSTR programId, BSTR title, LONG style,
                                                        LONG exStyle, void* rectangle, LONG flags,
                                                        void** window, IDispatch** object) = 0;

protected:
    ~IExtWndsSupport() = default;
};

} // namespace nomvex
