/*
 * Finds the import table of a module already loaded in this process and walks it, pairing each
 * imported name with the pointer slot that calls go through. FirstImport follows the module's
 * headers from its base address, ForEachImport hands the pairs to a callback, and WriteSlot
 * changes one slot. Offsets in the headers are relative to the module's base, so base is added to
 * each before use.
 */
#include "tools/interposer/import_table_win32.h"

namespace zorfr::interposer {
namespace {

const IMAGE_IMPORT_DESCRIPTOR* FirstImport(const BYTE* base) {
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) {
        return nullptr;
    }
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) {
        return nullptr;
    }
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    return imports.VirtualAddress == 0
               ? nullptr
               : reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
}

}  // namespace

// Names come from the import's hint/name table; the slots the code calls through are its address table. A
// descriptor without a name table (bound by an old linker) cannot say which slot is which.
void ForEachImport(HMODULE module, const char* dll,
                   const std::function<void(const char* name, ULONG_PTR* slot)>& each) {
    auto* base = reinterpret_cast<BYTE*>(module);
    for (const IMAGE_IMPORT_DESCRIPTOR* d = FirstImport(base); d != nullptr && d->Name != 0; ++d) {
        if ((dll != nullptr && lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), dll) != 0) ||
            d->OriginalFirstThunk == 0) {
            continue;
        }
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        // The two arrays run in parallel: entry 3 of the names belongs to entry 3 of the slots.
        // The walk ends on the name table's zero entry, so a callback may overwrite its slot
        // without disturbing it.
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            const auto* import =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            each(reinterpret_cast<const char*>(import->Name),
                 reinterpret_cast<ULONG_PTR*>(&slots->u1.Function));
        }
    }
}

void WriteSlot(ULONG_PTR* slot, ULONG_PTR value) {
    DWORD protection = 0;
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
    *slot = value;
    // VirtualProtect fails without a place for the old protection, so the variable is reused for
    // it.
    VirtualProtect(slot, sizeof *slot, protection, &protection);
}

}  // namespace zorfr::interposer
