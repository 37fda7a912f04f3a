/*
 * Patches the import address table of a loaded module so that its calls to ten heap functions land
 * in hooks, which add to one counter and call the address that was there before. The constructor
 * walks the table and hands each match to Redirect; the destructor writes the old addresses back.
 * The counter and the saved addresses are file-wide, so one watch at a time may be alive. The
 * counter is not reset between watches: a figure is the difference of two calls() readings.
 */
#include "tests/bench/heap_watch.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace zorfr::bench {
namespace {

constexpr int HOOK_COUNT = 10;
long heap_calls = 0;
void* originals[HOOK_COUNT] = {};
// Null means the module does not import that function, and the destructor passes it over.
void** slots[HOOK_COUNT] = {};

// Counts one call and gives the original entry, typed like the function passed in.
template <int I, typename F>
F Counted(F) {
    ++heap_calls;
    // The argument serves only for its type. The call goes to the address the module had imported,
    // which may belong to another C runtime than the bench's own.
    return reinterpret_cast<F>(originals[I]);
}

void* __cdecl Malloc(size_t n) {
    return Counted<0>(&std::malloc)(n);
}
void* __cdecl Calloc(size_t n, size_t size) {
    return Counted<1>(&std::calloc)(n, size);
}
void* __cdecl Realloc(void* p, size_t n) {
    return Counted<2>(&std::realloc)(p, n);
}
// Releases count as well, so a malloc and its free make two calls.
void __cdecl Free(void* p) {
    Counted<3> (&std::free)(p);
}
LPVOID WINAPI HeapAllocHook(HANDLE heap, DWORD flags, SIZE_T n) {
    return Counted<4>(&::HeapAlloc)(heap, flags, n);
}
LPVOID WINAPI HeapReAllocHook(HANDLE heap, DWORD flags, LPVOID p, SIZE_T n) {
    return Counted<5>(&::HeapReAlloc)(heap, flags, p, n);
}
BOOL WINAPI HeapFreeHook(HANDLE heap, DWORD flags, LPVOID p) {
    return Counted<6>(&::HeapFree)(heap, flags, p);
}
HLOCAL WINAPI LocalAllocHook(UINT flags, SIZE_T n) {
    return Counted<7>(&::LocalAlloc)(flags, n);
}
HGLOBAL WINAPI GlobalAllocHook(UINT flags, SIZE_T n) {
    return Counted<8>(&::GlobalAlloc)(flags, n);
}
LPVOID WINAPI VirtualAllocHook(LPVOID at, SIZE_T n, DWORD type, DWORD protect) {
    return Counted<9>(&::VirtualAlloc)(at, n, type, protect);
}

struct Hook {
    const char* name;
    void* function;
};

// Entry i is served by Counted<i>.
const Hook HOOKS[HOOK_COUNT] = {
    {"malloc", reinterpret_cast<void*>(&Malloc)},
    {"calloc", reinterpret_cast<void*>(&Calloc)},
    {"realloc", reinterpret_cast<void*>(&Realloc)},
    {"free", reinterpret_cast<void*>(&Free)},
    {"HeapAlloc", reinterpret_cast<void*>(&HeapAllocHook)},
    {"HeapReAlloc", reinterpret_cast<void*>(&HeapReAllocHook)},
    {"HeapFree", reinterpret_cast<void*>(&HeapFreeHook)},
    {"LocalAlloc", reinterpret_cast<void*>(&LocalAllocHook)},
    {"GlobalAlloc", reinterpret_cast<void*>(&GlobalAllocHook)},
    {"VirtualAlloc", reinterpret_cast<void*>(&VirtualAllocHook)},
};

int HookOf(const char* name) {
    for (int i = 0; i < HOOK_COUNT; ++i) {
        if (std::strcmp(HOOKS[i].name, name) == 0) {
            return i;
        }
    }
    return -1;
}

void WriteSlot(void** slot, void* value) {
    DWORD old = 0;
    // The page of an import table may be read-only, so it is opened for the write and then given
    // its former protection back.
    VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &old);
    *slot = value;
    VirtualProtect(slot, sizeof(void*), old, &old);
}

}  // namespace

HeapWatch::HeapWatch(void* module) {
    if (module == nullptr) {
        return;
    }
    // A module handle is the address its image is mapped at, and the offsets in the headers are
    // relative to it.
    auto* base = static_cast<BYTE*>(module);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // The descriptors end with a zeroed one, so a Name of 0 stops the walk.
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name;
         ++d) {
        // The loader has overwritten FirstThunk with addresses, while OriginalFirstThunk still
        // leads to the names. The two arrays run in parallel and must advance together.
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto* entries = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++entries) {
            // An import by ordinal carries no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            const auto* by_name =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            const int hook = HookOf(reinterpret_cast<const char*>(by_name->Name));
            if (hook >= 0) {
                Redirect(reinterpret_cast<void**>(&entries->u1.Function), hook);
            }
        }
    }
}

HeapWatch::~HeapWatch() {
    for (int i = 0; i < HOOK_COUNT; ++i) {
        if (slots[i] != nullptr) {
            WriteSlot(slots[i], originals[i]);
            slots[i] = nullptr;
        }
    }
}

long HeapWatch::calls() const {
    return heap_calls;
}

void HeapWatch::Redirect(void** slot, int hook) {
    // The old address must be saved before the slot changes, because the hook calls through it
    // from its first use.
    originals[hook] = *slot;
    slots[hook] = slot;
    WriteSlot(slot, HOOKS[hook].function);
    watched_ += (watched_.empty() ? "" : " ") + std::string(HOOKS[hook].name);
}

}  // namespace zorfr::bench
