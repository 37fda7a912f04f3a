// The import address table of a loaded module: the functions it imports by name and the slots its calls go
// through, so that a tool can point a slot at a function of its own (and put it back), the module none the
// wiser.
#pragma once

#include <windows.h>

#include <functional>

namespace zorfr::interposer {

// Calls `each` with every function `module` imports by name from `dll` (any case; from every DLL when it is
// null) and the slot of its address table. Imports by ordinal have no name and are passed over.
void ForEachImport(HMODULE module, const char* dll,
                   const std::function<void(const char* name, ULONG_PTR* slot)>& each);

// An address table is read-only once loaded: the slot is made writable for the write.
void WriteSlot(ULONG_PTR* slot, ULONG_PTR value);

}  // namespace zorfr::interposer
