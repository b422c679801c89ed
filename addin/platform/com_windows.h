// Windows: the real COM and OLE Automation.
#pragma once
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <oaidl.h>
