// Registers the windows-1251 encoding with libxml2 (once per process).
#pragma once

namespace nomvex::xml {
void registerWindows1251();
}
