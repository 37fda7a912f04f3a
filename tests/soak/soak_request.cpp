/*
 * Draws one request of the soak at random and keeps the panel model in step with it. DrawRequest
 * picks the gate first, then value changes aimed at that gate or at some field of the line, and
 * last the line's plan. A change goes into the model and into the request's list together, so
 * sending the list in order brings the simulator to where the model stands.
 */
#include "tests/soak/soak_request.h"

namespace zorfr::soak {
namespace {

constexpr int UNPLAYED_PERCENT = 1;      // four reply timeouts each
constexpr int OWN_FIELD_PERCENT = 60;    // the gate's own value changes before it is read
constexpr int OTHER_FIELD_PERCENT = 40;  // and some other value on the line
constexpr int REMOTE_MODE_PERCENT = 75;  // a start/stop finds the panel in remote mode

void Record(PanelModel& model, std::vector<Change>& changes, int panel, std::string_view field,
            const std::string& value) {
    model.Put(panel, field, value);
    changes.push_back({panel, std::string(field), value});
}

void Redraw(Rng& rng, PanelModel& model, std::vector<Change>& changes, int panel, std::string_view field) {
    Record(model, changes, panel, field, model.Draw(panel, FieldNamed(field), rng));
}

void ChangeOwnField(Rng& rng, PanelModel& model, std::vector<Change>& changes, int panel,
                    const GateKind& kind) {
    switch (kind.access) {
        case Access::READ:
            Redraw(rng, model, changes, panel, kind.field);
            break;
        case Access::BLOCK:
            for (int n = rng.Between(1, 3); n > 0; --n) {
                // Set points are drawn with repetition, so three rounds can hit the same one
                // twice; the later value stands.
                Redraw(rng, model, changes, panel, "sp" + std::to_string(rng.Between(1, SET_POINTS)));
            }
            break;
        case Access::WRITE: {
            const bool remote = rng.Chance(REMOTE_MODE_PERCENT);
            // M, O and A share the remaining 25 percent evenly, about 8 percent each.
            const std::string mode = remote ? "R" : std::string(1, "MOA"[rng.Pick(3)]);
            // A mode the panel already has adds no change to send.
            if (mode != model.Get(panel, "mode")) {
                Record(model, changes, panel, "mode", mode);
            }
            break;
        }
    }
}

void ChangeAnyField(Rng& rng, PanelModel& model, std::vector<Change>& changes) {
    const std::vector<int>& panels = model.panels();
    const int panel = panels[static_cast<size_t>(rng.Pick(static_cast<int>(panels.size())))];
    const FieldKind& field = Fields()[static_cast<size_t>(rng.Pick(static_cast<int>(Fields().size())))];
    Redraw(rng, model, changes, panel, field.name);
}

}  // namespace

SoakRequest DrawRequest(Rng& rng, PanelModel& model, int unplayed, const Timing& timing) {
    SoakRequest request;
    const std::vector<int>& panels = model.panels();
    request.played = !rng.Chance(UNPLAYED_PERCENT);
    request.panel =
        request.played ? panels[static_cast<size_t>(rng.Pick(static_cast<int>(panels.size())))] : unplayed;
    request.kind = &GATE_KINDS[static_cast<size_t>(rng.Pick(static_cast<int>(GATE_KINDS.size())))];
    // Reads keep 0 and take no draw, so the kind also decides how far the generator advances.
    request.value = static_cast<uint16_t>(request.kind->access == Access::WRITE ? rng.Pick(2) : 0);
    if (request.played && rng.Chance(OWN_FIELD_PERCENT)) {
        ChangeOwnField(rng, model, request.changes, request.panel, *request.kind);
    }
    // This may pick the same panel and field as the gate's own change; being recorded later, it
    // wins.
    if (rng.Chance(OTHER_FIELD_PERCENT)) {
        ChangeAnyField(rng, model, request.changes);
    }
    if (request.played) {
        request.plan = DrawPlan(rng, *request.kind, timing);
    }
    return request;
}

}  // namespace zorfr::soak
