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
            // One counter for each address of the table. A table of length 0 gives an empty
            // vector, and then any point that claims to lie in it fails the bound check below.
            std::vector<int> covered(TableLength(unit, table), 0);
            for (const Point& p : MapPoints()) {
                if (p.unit != unit || p.table != table) {
                    continue;
                }
                // A point of two words claims two addresses, so a neighbour placed on its second
                // word is caught too.
                for (uint16_t w = 0; w < p.words; ++w) {
                    // Must be an ASSERT: it leaves the test before the next line would write past
                    // the vector.
                    ASSERT_LT(p.address + w, static_cast<int>(covered.size())) << p.name;
                    ++covered[p.address + w];
                }
            }
            for (std::size_t a = 0; a < covered.size(); ++a) {
                // 0 is a gap and 2 or more an overlap.
                EXPECT_EQ(covered[a], 1) << TableName(table) << " " << a;
            }
        }
    }
    // 27 words of values, then 19 of status and 19 of age make 65. A new gate shifts the later
    // blocks, and with them the addresses that clients have set up.
    EXPECT_EQ(TableLength(Unit::PANEL, Table::INPUT_REGISTERS), 65);
    EXPECT_EQ(TableLength(Unit::PANEL, Table::DISCRETE_INPUTS), 20);
    EXPECT_EQ(TableLength(Unit::PANEL, Table::COILS), 1);
    EXPECT_EQ(TableLength(Unit::GATEWAY, Table::INPUT_REGISTERS), 110);
    EXPECT_EQ(TableLength(Unit::GATEWAY, Table::COILS), 0);
}

TEST(RegisterMap, NumbersFollowTheTraditionalPrefixes) {
    // The number is the table's prefix plus the address plus one, so address 19 of the discrete
    // inputs becomes 10020.
    EXPECT_EQ(PointNumber(Table::COILS, 0), 1);
    EXPECT_EQ(PointNumber(Table::DISCRETE_INPUTS, 19), 10020);
    EXPECT_EQ(PointNumber(Table::INPUT_REGISTERS, 10), 30011);
    EXPECT_EQ(PointNumber(Table::HOLDING_REGISTERS, 8), 40009);
}

TEST(RegisterMap, PrintedFormsListEveryPoint) {
    const std::size_t points = MapPoints().size();
    // parse throws on malformed text, so this line also checks that the output is valid JSON.
    const nlohmann::json doc = nlohmann::json::parse(PrintMap(MapFormat::JSON, WordOrder::LOW_FIRST));
    ASSERT_EQ(doc["points"].size(), points);
    EXPECT_EQ(doc["word_order"], "low-first");
    // Index 10 relies on the order of the map: a point inserted ahead of T1 would move it.
    const nlohmann::json& t1 = doc["points"][10];
    EXPECT_EQ(t1["name"], "T1");
    EXPECT_EQ(t1["number"], 30011);
    EXPECT_EQ(t1["format"], "int16");
    for (const std::string& text : {PrintMap(MapFormat::CSV, WordOrder::HIGH_FIRST),
                                    PrintMap(MapFormat::TABLE, WordOrder::HIGH_FIRST)}) {
        std::istringstream lines(text);
        std::size_t count = 0;
        // getline yields no extra empty line for a newline at the very end, so the count holds
        // with or without one.
        for (std::string line; std::getline(lines, line);) {
            ++count;
        }
        EXPECT_EQ(count, points + 1);  // a header and a line a point
    }
    // A full row for a two-word point: address 0, number 30001, 2 words. It pins the order of the
    // columns for whoever imports the file.
    EXPECT_NE(PrintMap(MapFormat::CSV, WordOrder::HIGH_FIRST)
                  .find("gateway,input register,0,30001,2,rounds,uint32"),
              std::string::npos);
}

}  // namespace
}  // namespace zorfr::gateway::test
