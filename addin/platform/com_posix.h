// The subset of COM and OLE Automation that the add-in uses, for systems
// without COM. Same binary layout as on Windows (a 16-bit OLECHAR, 32-bit
// LONG, the VARIANT and SAFEARRAY records, vtables in declaration order), so
// the add-in's logic is written once.
#pragma once
#pragma GCC system_header // mirrors the Windows headers' anonymous unions

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using CHAR = char;
using WORD = std::uint16_t;
using USHORT = std::uint16_t;
using SHORT = std::int16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using INT = std::int32_t;
using UINT = std::uint32_t;
using BOOL = std::int32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using FLOAT = float;
using DOUBLE = double;
using DATE = double;
using HRESULT = std::int32_t;
using SCODE = std::int32_t;
using LCID = std::uint32_t;
using DISPID = std::int32_t;
using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using BSTR = OLECHAR*;
using PVOID = void*;
using LPVOID = void*;

#define STDMETHODCALLTYPE
#define STDAPICALLTYPE
// C linkage keeps the names of exported entry points unmangled, so they can be looked up by their
// plain names.
#define STDAPI extern "C" HRESULT
#define TRUE 1
#define FALSE 0
// True is -1, all sixteen bits set, and not the 1 of TRUE. Test a VARIANT_BOOL against zero; a
// comparison with TRUE would miss it.
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

// Only the sign decides: S_FALSE is 1 and counts as success, while codes with the top bit set are
// negative and count as failures.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
// The literal is above the largest signed 32-bit value, so the cast stores the same bits as a
// negative HRESULT. FAILED relies on that sign.
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);
constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008);
constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000A);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005);
constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000B);

// The conversions of this layer accept a locale number to keep the Windows signatures but read
// compat::userLocale() instead, so another value here would give the same result.
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;

inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}
inline bool IsEqualGUID(const GUID& a, const GUID& b) {
    return a == b;
}
inline bool IsEqualIID(const IID& a, const IID& b) {
    return a == b;
}
inline bool IsEqualCLSID(const CLSID& a, const CLSID& b) {
    return a == b;
}

// An integer count of ten-thousandths: 1.25 is stored as 12500 in int64. Lo and Hi are the halves
// of that number, low half first, as on a little-endian machine.
union CY {
    struct {
        ULONG Lo;
        LONG Hi;
    };
    LONGLONG int64;
};

// The value is the 96-bit magnitude Hi32:Mid32:Lo32 divided by ten to the power of scale, so
// magnitude 125 with scale 2 is 1.25. Inside a VARIANT, wReserved takes the place of vt.
struct DECIMAL {
    USHORT wReserved;
    union {
        struct {
            BYTE scale;
            BYTE sign;
        };
        USHORT signscale;
    };
    ULONG Hi32;
    union {
        struct {
            ULONG Lo32;
            ULONG Mid32;
        };
        ULONGLONG Lo64;
    };
};
constexpr BYTE DECIMAL_NEG = 0x80;

// The low twelve bits name a base type and the higher bits are flags added to it: a pointer to a
// LONG is VT_BYREF | VT_I4, 0x4003. Strip the flags before comparing base types.
enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_RECORD = 36,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF
};

// VARIANT holds pointers to these types, itself included, before they are defined; for pointers
// the names are enough.
struct IUnknown;
struct IDispatch;
struct SAFEARRAY;
struct VARIANT;

// vt tells which union member holds the value. Without VT_BYREF the record owns its BSTR or
// interface reference, so a plain assignment copies the pointer but no ownership; VariantCopy and
// VariantClear handle that.
struct VARIANT {
    union {
        struct {
            VARTYPE vt;
            WORD wReserved1;
            WORD wReserved2;
            WORD wReserved3;
            union {
                LONGLONG llVal;
                LONG lVal;
                BYTE bVal;
                SHORT iVal;
                FLOAT fltVal;
                DOUBLE dblVal;
                VARIANT_BOOL boolVal;
                SCODE scode;
                CY cyVal;
                DATE date;
                BSTR bstrVal;
                IUnknown* punkVal;
                IDispatch* pdispVal;
                SAFEARRAY* parray;
                BYTE* pbVal;
                SHORT* piVal;
                LONG* plVal;
                LONGLONG* pllVal;
                FLOAT* pfltVal;
                DOUBLE* pdblVal;
                VARIANT_BOOL* pboolVal;
                SCODE* pscode;
                CY* pcyVal;
                DATE* pdate;
                BSTR* pbstrVal;
                IUnknown** ppunkVal;
                IDispatch** ppdispVal;
                SAFEARRAY** pparray;
                VARIANT* pvarVal;
                // Untyped view of whichever pointer a VT_BYREF value carries, so one null check
                // can serve before the typed member is read.
                PVOID byref;
                CHAR cVal;
                USHORT uiVal;
                ULONG ulVal;
                ULONGLONG ullVal;
                INT intVal;
                UINT uintVal;
                DECIMAL* pdecVal;
                CHAR* pcVal;
                USHORT* puiVal;
                ULONG* pulVal;
                ULONGLONG* pullVal;
                INT* pintVal;
                UINT* puintVal;
                struct {
                    PVOID pvRecord;
                    PVOID pRecInfo;
                } brecVal;
            };
        };
        // Lies over the whole head of the record, vt included. Storing a DECIMAL overwrites vt, so
        // vt must be set to VT_DECIMAL after the store, not before.
        DECIMAL decVal;
    };
};
using VARIANTARG = VARIANT;

#define V_VT(v) ((v)->vt)
#define V_ISBYREF(v) (V_VT(v) & VT_BYREF)
#define V_I4(v) ((v)->lVal)
#define V_BSTR(v) ((v)->bstrVal)
#define V_BOOL(v) ((v)->boolVal)
#define V_R8(v) ((v)->dblVal)

// A count and a first index, not two indices: lower bound 1 with 3 elements means indices 1 to 3.
struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

// The elements lie in a separate block at pvData. This layer builds and indexes arrays of one
// dimension, so the single rgsabound entry is enough.
struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    PVOID pvData;
    SAFEARRAYBOUND rgsabound[1];
};
constexpr USHORT FADF_VARIANT = 0x0800;
constexpr USHORT FADF_BSTR = 0x0100;
constexpr USHORT FADF_HAVEVARTYPE = 0x0080;

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    PVOID pvReserved;
    HRESULT(STDMETHODCALLTYPE* pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

// Arguments are stored last to first, as OLE Automation requires: for a call f(a, b, c), rgvarg[0]
// is c and rgvarg[2] is a.
struct DISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

struct ITypeInfo;

// Interfaces: pure virtual tables in the order of their Windows definitions.
// The destructors are protected and non-virtual, so they take no vtable slot.
struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

protected:
    // Protected, so code cannot delete an object through an interface pointer; callers give it up
    // through Release.
    ~IUnknown() = default;
};

// Single inheritance puts the three IUnknown slots first, so VariantClear can release a
// VT_DISPATCH value through punkVal.
struct IDispatch : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count,
                                                    LCID lcid, DISPID* ids) = 0;
    virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags,
                                             DISPPARAMS* params, VARIANT* result,
                                             EXCEPINFO* excepinfo, UINT* argErr) = 0;

protected:
    ~IDispatch() = default;
};

struct IClassFactory : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid,
                                                     void** object) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

struct ISupportErrorInfo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

struct IErrorLog : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE AddError(LPCOLESTR propertyName, EXCEPINFO* info) = 0;

protected:
    ~IErrorLog() = default;
};

extern "C" {
extern const IID IID_IUnknown;
extern const IID IID_IDispatch;
extern const IID IID_IClassFactory;
extern const IID IID_ISupportErrorInfo;
extern const IID IID_IErrorLog;
extern const IID IID_NULL;

// BSTR: a 32-bit byte length before the text, a terminating zero after it.
BSTR SysAllocString(const OLECHAR* text);
// length counts 16-bit units, not bytes, and leaves out the terminating zero. The text may contain
// zeros of its own.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);

// For raw memory: it overwrites without releasing. A VARIANT that already owns something needs
// VariantClear, or its string or reference leaks.
void VariantInit(VARIANT* v);
HRESULT VariantClear(VARIANT* v);
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src);
// The targets supported here are VT_BSTR and VT_I4; another vt gives DISP_E_TYPEMISMATCH.
HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID lcid, USHORT flags, VARTYPE vt);

HRESULT VarBstrFromCy(CY value, LCID lcid, ULONG flags, BSTR* out);
HRESULT VarBstrFromDate(DATE value, LCID lcid, ULONG flags, BSTR* out);
HRESULT VarBstrFromBool(VARIANT_BOOL value, LCID lcid, ULONG flags, BSTR* out);
HRESULT VarI4FromStr(const OLECHAR* text, LCID lcid, ULONG flags, LONG* out);

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG count);
HRESULT SafeArrayDestroy(SAFEARRAY* array);
HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* element);
// For a VT_BSTR array, element is the BSTR itself; for the other types it points to the value.
// SafeArrayGetElement differs: there element is the address of a BSTR.
HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* element);
HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound);
}
