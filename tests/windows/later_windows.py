"""What each generation of Windows that the package supports lacks: whole
DLLs and functions of system DLLs that came later. Curated by hand from the
functions toolchains and libraries like ours are known to pull in; a module
importing any of them is refused by the loader on that Windows, whole.

- SERVER_2003: Windows XP SP3 and Server 2003 SP2 lack these (they came
  with Vista or later). Every shipped program and the Server 2003 OpenSSL
  pair must import none of them.
- VISTA: Windows Vista SP2 lacks these (they came with Windows 7 or later).
  The OpenSSL pair for the other Windows versions must import none of them.

A module's imports come from pe.Dump (pe.py beside this file)."""

SERVER_2003_DLLS = {"bcrypt.dll", "ncrypt.dll", "dwmapi.dll", "propsys.dll",
                    "dxgi.dll", "d2d1.dll", "dwrite.dll", "ktmw32.dll", "wevtapi.dll"}

SERVER_2003_FUNCTIONS = {
    "kernel32.dll": {
        "InitOnceExecuteOnce", "InitOnceBeginInitialize", "InitOnceComplete",
        "InitOnceInitialize", "GetTickCount64", "CreateEventExA", "CreateEventExW",
        "CreateMutexExA", "CreateMutexExW", "CreateSemaphoreExA", "CreateSemaphoreExW",
        "InitializeConditionVariable", "SleepConditionVariableCS", "SleepConditionVariableSRW",
        "WakeConditionVariable", "WakeAllConditionVariable", "InitializeSRWLock",
        "AcquireSRWLockExclusive", "AcquireSRWLockShared", "ReleaseSRWLockExclusive",
        "ReleaseSRWLockShared", "TryAcquireSRWLockExclusive", "TryAcquireSRWLockShared",
        "GetFinalPathNameByHandleA", "GetFinalPathNameByHandleW", "InitializeCriticalSectionEx",
        "GetLocaleInfoEx", "LCMapStringEx", "CompareStringEx", "GetUserDefaultLocaleName",
        "LocaleNameToLCID", "LCIDToLocaleName", "GetSystemTimePreciseAsFileTime",
        "GetFileInformationByHandleEx", "SetFileInformationByHandle", "CreateSymbolicLinkA",
        "CreateSymbolicLinkW", "QueryFullProcessImageNameA", "QueryFullProcessImageNameW",
        "GetErrorMode", "CancelIoEx", "CancelSynchronousIo", "GetQueuedCompletionStatusEx",
        "CreateThreadpoolWork", "SubmitThreadpoolWork", "CloseThreadpoolWork",
        "CreateThreadpoolTimer", "FlsGetValue2", "GetOverlappedResultEx", "CreateFile2",
        "GetProductInfo", "SetThreadErrorMode", "GetThreadErrorMode",
        "WerRegisterRuntimeExceptionModule", "RaiseFailFastException",
        "InitializeProcThreadAttributeList", "UpdateProcThreadAttribute",
        "GetDynamicTimeZoneInformation", "GetThreadId", "GetProcessIdOfThread",
        "FlsAlloc", "FlsFree", "FlsGetValue", "FlsSetValue",
    },
    "advapi32.dll": {
        "RegGetValueA", "RegGetValueW", "RegDeleteTreeA", "RegDeleteTreeW", "RegSetKeyValueA",
        "RegSetKeyValueW", "RegLoadMUIStringA", "RegLoadMUIStringW", "EventRegister",
        "EventUnregister", "EventWrite", "EventEnabled", "RegCopyTreeW", "RegDeleteKeyValueW",
    },
    "ws2_32.dll": {
        "inet_pton", "inet_ntop", "InetPtonA", "InetPtonW", "InetNtopA", "InetNtopW",
        "WSAPoll", "GetAddrInfoExA", "GetAddrInfoExW", "FreeAddrInfoEx", "FreeAddrInfoExW",
        "SetAddrInfoExA", "SetAddrInfoExW", "WSASendMsg",
    },
    "crypt32.dll": {
        "CryptHashCertificate2", "CertSelectCertificateChains", "CertFreeCertificateChainList",
        "CryptImportPublicKeyInfoEx2", "CryptExportPublicKeyInfoFromBCryptKeyHandle",
        "CryptRetrieveObjectByUrlW", "CertAddRefServerOcspResponse",
    },
    "user32.dll": {
        "SetProcessDPIAware", "IsProcessDPIAware", "ChangeWindowMessageFilter",
        "ChangeWindowMessageFilterEx", "ShutdownBlockReasonCreate", "AddClipboardFormatListener",
        "GetDpiForWindow", "SetProcessDpiAwarenessContext", "RegisterPowerSettingNotification",
    },
    "shell32.dll": {
        "SHGetKnownFolderPath", "SHCreateItemFromParsingName", "SHGetStockIconInfo",
        "SHGetKnownFolderIDList",
    },
    "comctl32.dll": {"TaskDialog", "TaskDialogIndirect", "LoadIconMetric", "LoadIconWithScaleDown"},
    "ole32.dll": {"CoGetApartmentType"},
}

VISTA_DLLS = {"dxgi.dll", "d2d1.dll", "dwrite.dll"}

VISTA_FUNCTIONS = {
    "kernel32.dll": {
        "TryAcquireSRWLockExclusive", "TryAcquireSRWLockShared", "GetCurrentProcessorNumberEx",
        "GetLogicalProcessorInformationEx", "GetActiveProcessorCount",
        "GetActiveProcessorGroupCount", "GetMaximumProcessorCount", "SetThreadGroupAffinity",
        "GetThreadGroupAffinity", "K32EnumProcessModules", "K32GetModuleFileNameExW",
        "K32GetProcessMemoryInfo", "PowerCreateRequest", "PowerSetRequest", "ResolveLocaleName",
        "CreateRemoteThreadEx", "AddDllDirectory", "SetDefaultDllDirectories",
        "RemoveDllDirectory", "GetSystemTimePreciseAsFileTime", "CreateFile2",
        "GetOverlappedResultEx", "WaitOnAddress", "WakeByAddressSingle", "WakeByAddressAll",
        "InitializeSynchronizationBarrier", "EnterSynchronizationBarrier", "GetFirmwareType",
        "GetProcessMitigationPolicy", "SetProcessMitigationPolicy", "FlsGetValue2",
        "GetProcessInformation", "QueryUnbiasedInterruptTime", "QueryInterruptTime",
    },
    "advapi32.dll": {"RegLoadAppKeyW", "EventSetInformation"},
    "ws2_32.dll": {"GetAddrInfoExCancel", "GetAddrInfoExOverlappedResult"},
    "bcrypt.dll": {"BCryptHash", "BCryptCreateMultiHash", "BCryptProcessMultiOperations"},
    "user32.dll": {"ChangeWindowMessageFilterEx", "GetDpiForWindow",
                   "SetProcessDpiAwarenessContext"},
}

GENERATIONS = {
    "server2003": (SERVER_2003_DLLS, SERVER_2003_FUNCTIONS),
    "vista": (VISTA_DLLS, VISTA_FUNCTIONS),
}


def lacking_on(imports, generation):
    """The imports ("dll" or "dll!function") that Windows of the given
    generation does not have, sorted; imports maps each lower-case DLL name
    to the names of the functions taken from it, as pe.Dump reads them."""
    dlls, functions = GENERATIONS[generation]
    found = {dll for dll in imports if dll in dlls}
    found |= {"%s!%s" % (dll, name) for dll, names in imports.items()
              for name in names & functions.get(dll, set())}
    return sorted(found)
