// The COM and OLE Automation vocabulary of the add-in. On Windows it comes
// from the system headers; elsewhere from our own layer with the same binary
// layout (platform/com_posix.h). Nothing else in the add-in looks at the
// platform.
#pragma once

#ifdef _WIN32
#include "platform/com_windows.h"
#else
#include "platform/com_posix.h"
#endif

#include <cstdint>
#include <string>

namespace nomvex {

static_assert(sizeof(OLECHAR) == sizeof(char16_t), "OLECHAR must be a UTF-16 code unit");
static_assert(sizeof(LONG) == 4 && sizeof(ULONG) == 4 && sizeof(BOOL) == 4);

inline const char16_t* as_u16(const OLECHAR* s) {
    return reinterpret_cast<const char16_t*>(s);
}
inline const OLECHAR* as_ole(const char16_t* s) {
    return reinterpret_cast<const OLECHAR*>(s);
}

} // namespace nomvex
