#include "tests/bench/heap_watch.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "tools/interposer/import_table_win32.h"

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

}  // namespace

HeapWatch::HeapWatch(void* module) {
    if (module == nullptr) {
        return;
    }
    interposer::ForEachImport(static_cast<HMODULE>(module), nullptr,
                              [this](const char* name, ULONG_PTR* slot) {
                                  const int hook = HookOf(name);
                                  if (hook >= 0) {
                                      Redirect(reinterpret_cast<void**>(slot), hook);
                                  }
                              });
}

HeapWatch::~HeapWatch() {
    for (int i = 0; i < HOOK_COUNT; ++i) {
        if (slots[i] != nullptr) {
            interposer::WriteSlot(reinterpret_cast<ULONG_PTR*>(slots[i]),
                                  reinterpret_cast<ULONG_PTR>(originals[i]));
            slots[i] = nullptr;
        }
    }
}

long HeapWatch::calls() const {
    return heap_calls;
}

void HeapWatch::Redirect(void** slot, int hook) {
    originals[hook] = *slot;
    slots[hook] = slot;
    interposer::WriteSlot(reinterpret_cast<ULONG_PTR*>(slot),
                          reinterpret_cast<ULONG_PTR>(HOOKS[hook].function));
    watched_ += (watched_.empty() ? "" : " ") + std::string(HOOKS[hook].name);
}

}  // namespace zorfr::bench
