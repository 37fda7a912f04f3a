// Counts the heap calls zorfr.dll makes: the heap entries of its import table are pointed at counters that
// pass each call on. Every heap call the driver's code can make goes through that table.
#pragma once

#include <string>

namespace zorfr::bench {

class HeapWatch {
  public:
    explicit HeapWatch(void* module);
    ~HeapWatch();  // puts the import table back
    HeapWatch(const HeapWatch&) = delete;
    HeapWatch& operator=(const HeapWatch&) = delete;

    // Calls counted so far, through every watched entry.
    long calls() const;
    // The watched imports, e.g. "calloc free realloc"; empty when the module imports no heap function.
    const std::string& watched() const { return watched_; }

  private:
    void Redirect(void** slot, int hook);

    std::string watched_;
};

}  // namespace zorfr::bench
