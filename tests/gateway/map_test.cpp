// The register map: each table contiguous from 0 with no address twice, and the printed forms agree.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "tools/gateway/core/register_map.h"

namespace zorfr::gateway::test {
namespace {

TEST(RegisterMap, EveryTableIsContiguous) {
    for (const Unit unit : {Unit::PANEL, Unit::GATEWAY}) {
        for (const Table table :
             {Table::COILS, Table::DISCRETE_INPUTS, Table::INPUT_REGISTERS, Table::HOLDING_REGISTERS}) {
            // Counts how many points claim each address, so a gap shows as 0 and an overlap as 2.
            // A table of length 0 has no slots, and a point listed in it fails the bound check
            // below.
            std::vector<int> covered(TableLength(unit, table), 0);
            for (const Point& p : MapPoints()) {
                if (p.unit != unit || p.table != table) {
                    continue;
                }
                for (uint16_t w = 0; w < p.words; ++w) {
                    // Must be an ASSERT: it leaves the test before the next line could write past
                    // the end of the vector.
                    ASSERT_LT(p.address + w, static_cast<int>(covered.size())) << p.name;
                    ++covered[p.address + w];
                }
            }
            for (std::size_t a = 0; a < covered.size(); ++a) {
                EXPECT_EQ(covered[a], 1) << TableName(table) << " " << a;
            }
        }
    }
    // The lengths are pinned as well, because the loop above would pass for a table that grew or
    // shrank without gaps, while clients rely on the addresses.
    EXPECT_EQ(TableLength(Unit::PANEL, Table::INPUT_REGISTERS), 65);
    EXPECT_EQ(TableLength(Unit::PANEL, Table::DISCRETE_INPUTS), 20);
    EXPECT_EQ(TableLength(Unit::PANEL, Table::COILS), 1);
    EXPECT_EQ(TableLength(Unit::GATEWAY, Table::INPUT_REGISTERS), 110);
    EXPECT_EQ(TableLength(Unit::GATEWAY, Table::COILS), 0);
}

TEST(RegisterMap, NumbersFollowTheTraditionalPrefixes) {
    // A number is the table's prefix plus the address plus one, since addresses count from 0 and
    // numbers from 1: input register 10 gives 30000 + 10 + 1 = 30011.
    EXPECT_EQ(PointNumber(Table::COILS, 0), 1);
    EXPECT_EQ(PointNumber(Table::DISCRETE_INPUTS, 19), 10020);
    EXPECT_EQ(PointNumber(Table::INPUT_REGISTERS, 10), 30011);
    EXPECT_EQ(PointNumber(Table::HOLDING_REGISTERS, 8), 40009);
}

TEST(RegisterMap, PrintedFormsListEveryPoint) {
    const std::size_t points = MapPoints().size();
    const nlohmann::json doc =
        nlohmann::json::parse(PrintMap({MapFormat::JSON, WordOrder::LOW_FIRST, false, {}}));
    ASSERT_EQ(doc["points"].size(), points);
    EXPECT_EQ(doc["word_order"], "low-first");
    // Picked by position, so this also holds the order of the list: a point put in before T1 moves
    // it and fails here.
    const nlohmann::json& t1 = doc["points"][10];
    EXPECT_EQ(t1["name"], "T1");
    EXPECT_EQ(t1["number"], 30011);
    EXPECT_EQ(t1["format"], "int16");
    for (const std::string& text : {PrintMap({MapFormat::CSV, WordOrder::HIGH_FIRST, false, {}}),
                                    PrintMap({MapFormat::TABLE, WordOrder::HIGH_FIRST, false, {}})}) {
        std::istringstream lines(text);
        std::size_t count = 0;
        // Stops at the first blank line, which keeps the table's closing note out of the count.
        for (std::string line; std::getline(lines, line) && !line.empty();) {
            ++count;
        }
        EXPECT_EQ(count, points + 1);  // a header and a line a point (the table's note after a blank line)
    }
    EXPECT_NE(PrintMap({MapFormat::CSV, WordOrder::HIGH_FIRST, false, {}})
                  .find("gateway,input register,0,30001,2,rounds,uint32"),
              std::string::npos);
}

// A tag import takes a row per unit and point; the holding registers as an option repeat the input
// registers whole.
TEST(RegisterMap, ExportsPerUnitAndTheHoldingLayout) {
    // Counts the lines that begin with the given text. The comma in a start such as "5," matters,
    // as without it unit 50 would count for unit 5.
    auto rows = [](const std::string& csv, const std::string& start) {
        std::size_t n = 0;
        std::istringstream lines(csv);
        for (std::string line; std::getline(lines, line);) {
            n += line.rfind(start, 0) == 0 ? 1 : 0;
        }
        return n;
    };
    std::size_t panel_points = 0;
    std::size_t input_registers = 0;
    std::size_t holding = 0;
    // The expected counts come from the map itself, so a new point needs no change in this test.
    for (const Point& p : MapPoints()) {
        panel_points += p.unit == Unit::PANEL ? 1 : 0;
        input_registers += p.unit == Unit::PANEL && p.table == Table::INPUT_REGISTERS ? 1 : 0;
        holding += p.unit == Unit::PANEL && p.table == Table::HOLDING_REGISTERS ? 1 : 0;
    }
    // With units named, the panel's points are printed once for each, and the unit number stands
    // where "panel" would.
    const std::string two = PrintMap({MapFormat::CSV, WordOrder::HIGH_FIRST, false, {5, 6}});
    EXPECT_EQ(rows(two, "5,"), panel_points);
    EXPECT_EQ(rows(two, "6,"), panel_points);
    EXPECT_EQ(rows(two, "panel,"), 0u);
    EXPECT_NE(two.find("\n6,input register,10,30011,1,T1,int16"), std::string::npos);
    // Unit 0 selects the gateway's own points, which include no holding registers.
    const std::string gateway = PrintMap({MapFormat::CSV, WordOrder::HIGH_FIRST, false, {0}});
    EXPECT_NE(gateway.find("\n0,input register,0,30001,2,rounds"), std::string::npos);
    EXPECT_EQ(rows(gateway, "0,holding"), 0u);

    // With the holding option on, the panel's holding rows number as many as its input registers
    // and keep their addresses: I1 age at 46 becomes 40047.
    const std::string mirrored = PrintMap({MapFormat::CSV, WordOrder::HIGH_FIRST, true, {}});
    EXPECT_EQ(rows(mirrored, "panel,holding register,"), input_registers);
    EXPECT_NE(mirrored.find("panel,holding register,46,40047,1,I1 age"), std::string::npos);
    // With the option off, the holding rows are the map's own again.
    EXPECT_EQ(rows(PrintMap({MapFormat::CSV, WordOrder::HIGH_FIRST, false, {}}), "panel,holding register,"),
              holding);
    const nlohmann::json doc =
        nlohmann::json::parse(PrintMap({MapFormat::JSON, WordOrder::HIGH_FIRST, true, {7}}));
    EXPECT_EQ(doc["holding_registers"], "as-input");
    EXPECT_EQ(doc["points"][0]["unit"], 7);
}

}  // namespace
}  // namespace zorfr::gateway::test
