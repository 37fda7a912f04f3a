// What the panels of one simulator show, as the soak has set them, and how new values are drawn.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/soak/rng.h"

namespace zorfr::soak {

// A simulator field and the values it takes: a number range, one of some letters, or an annunciator page.
struct FieldKind {
    std::string_view name;
    int min = 0;
    int max = 0;
    std::string_view letters;  // letter fields only
    bool page = false;         // six of * (active) or - (inactive)
};

const std::vector<FieldKind>& Fields();
const FieldKind& FieldNamed(std::string_view name);

// Numbers shown by any numeric field on either line, so that no two fields show the same number and a
// reply taken for another gate's, panel's or line's shows as a wrong value.
class ValuePool {
  public:
    bool Free(int value) const { return !used_.contains(value); }
    void Swap(int old_value, int new_value);
    void Add(int value) { used_.insert(value); }

  private:
    std::set<int> used_;
};

class PanelModel {
  public:
    PanelModel(const std::vector<int>& panels, ValuePool& pool);

    const std::string& Get(int panel, std::string_view field) const;
    // A value the field does not show now; a number is one no numeric field shows anywhere.
    std::string Draw(int panel, const FieldKind& field, Rng& rng) const;
    // Records what the simulator now shows; the pool follows numeric fields.
    void Put(int panel, std::string_view field, const std::string& value);
    const std::vector<int>& panels() const { return panels_; }

  private:
    std::vector<int> panels_;
    ValuePool& pool_;
    std::map<int, std::map<std::string, std::string, std::less<>>> values_;
};

}  // namespace zorfr::soak
