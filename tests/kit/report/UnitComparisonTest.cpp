// A report of several kits: a section per unit holding its channels, and the
// figures compared across the units, each with its spread within the unit
// beside the spread between the units.
#include "PageTree.h"
#include "ReportFixture.h"
#include "ReportPage.h"
#include "UnitComparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using pagetree::Element;

namespace {

// Units 1 to 3 of channel 1 (the eight-run channel, each unit's figures moved
// by its own amount) and, on unit 2 only, the one-run channel 2.
report::ReportModel ThreeUnits() {
    report::ReportModel model = fixture::TwoChannelReport();
    // Only the fixture's channels are replaced; the rest of its model is kept.
    model.Channels.clear();
    // Adding one constant per unit makes the spread between units the same for every finite
    // figure, which a test below relies on.
    const double shifts[] = {0.0, 0.8, -0.3};
    for (int unit = 1; unit <= 3; ++unit) {
        report::ChannelReport c = fixture::EightRunChannel(1);
        c.Unit = unit;
        for (auto* group : {&c.Dynamic, &c.Fit, &c.Static})
            for (report::Figure& f : *group)
                f.Value += shifts[unit - 1];
        // The order of insertion matters to the tests: index 0 is unit 1, indexes 1 and 2 are unit
        // 2's channels 1 and 2, and index 3 is unit 3.
        model.Channels.push_back(std::move(c));
        model.Units.push_back({unit, "Alder on /dev/ttyUSB" + std::to_string(unit - 1)});
        if (unit == 2) {
            report::ChannelReport two = fixture::OneRunChannel(2);
            two.Unit = 2;
            model.Channels.push_back(std::move(two));
        }
    }
    // Has to follow the loop, since the comparison is worked out from the channels present at the
    // call.
    model.Comparison = report::CompareUnits(model.Channels);
    return model;
}

// Sample standard deviation, dividing by n - 1, so it needs at least two values. For 0, 0.8 and
// -0.3 the mean is 0.1667, the squares sum to 0.6467, and the result is the root of 0.3233, about
// 0.569.
double Sd(const std::vector<double>& v) {
    double mean = 0, squares = 0;
    for (double x : v)
        mean += x / double(v.size());
    for (double x : v)
        squares += (x - mean) * (x - mean);
    return std::sqrt(squares / double(v.size() - 1));
}

// Builds the model, its page and the parsed tree afresh for each test. The model stays beside the
// page as the source of the expected numbers, so what is printed can be compared with what was put
// in.
class UnitComparisonTest : public testing::Test {
protected:
    void SetUp() override {
        Model = ThreeUnits();
        Page = report::ReportHtml(Model);
        std::string error;
        Tree = pagetree::Parse(Page, error);
        // A fatal failure in SetUp skips the test body, which is why the tests use Tree without
        // checking it.
        ASSERT_TRUE(Tree) << "the page is not well-formed: " << error;
    }
    report::ReportModel Model;
    std::string Page;
    std::unique_ptr<Element> Tree;
};

TEST_F(UnitComparisonTest, EachUnitHasASectionWithItsOwnChannels) {
    const auto units =
        Tree->FindAll([](const Element& e) { return e.Has("data-unit") && e.Name == "section"; });
    ASSERT_EQ(units.size(), 3u);
    const std::vector<std::vector<std::string>> expected = {
        {"unit-1-channel-1"}, {"unit-2-channel-1", "unit-2-channel-2"}, {"unit-3-channel-1"}};
    for (std::size_t u = 0; u < 3; ++u) {
        SCOPED_TRACE("unit " + std::to_string(u + 1));
        EXPECT_EQ(units[u]->Attribute("id"), "unit-" + std::to_string(u + 1));
        EXPECT_EQ(units[u]->FindFirst("h2")->Text, "Unit " + std::to_string(u + 1));
        EXPECT_NE(units[u]->Text.find(Model.Units[u].Caption), std::string::npos);
        // Collected from inside one section only, so a channel placed under the wrong unit shows
        // up as a difference in two lists.
        std::vector<std::string> ids;
        for (const Element* c :
             units[u]->FindAll([](const Element& e) { return e.Attribute("class") == "channel"; }))
            ids.push_back(c->Attribute("id"));
        EXPECT_EQ(ids, expected[u]);
    }
    // The comparison comes before the units, after the set-up.
    EXPECT_LT(Page.find("id=\"setup\""), Page.find("id=\"comparison\""));
    EXPECT_LT(Page.find("id=\"comparison\""), Page.find("id=\"unit-1\""));
}

TEST_F(UnitComparisonTest, BetweenUnitsIsTheSdOfTheUnitsFiguresBesideEachUnitsOwnSpread) {
    const Element* comparison = Tree->FindFirst("section", "id", "comparison");
    ASSERT_TRUE(comparison);
    // Channel 2 is on one unit only: nothing to compare.
    ASSERT_EQ(
        comparison->FindAll([](const Element& e) { return e.Has("data-compare-channel"); }).size(),
        1u);
    // Counts the figures really checked, so that skipping them all cannot pass for success.
    int compared = 0;
    for (const auto* group : {&Model.Channels[0].Dynamic, &Model.Channels[0].Static}) {
        for (const report::Figure& f : *group) {
            // A figure without a finite value has nothing to compare, and NaN would not even equal
            // itself.
            if (!std::isfinite(f.Value))
                continue;
            SCOPED_TRACE(f.Name);
            std::vector<double> values;
            for (int unit = 1; unit <= 3; ++unit) {
                // Unit 3 is at index 3, not 2, because unit 2's second channel lies between them.
                const report::ChannelReport& c = Model.Channels[unit == 3 ? 3 : unit - 1];
                // Looked up by name rather than by position, so the units need not list their
                // figures in the same order.
                const report::Figure* own = nullptr;
                for (const auto* g : {&c.Dynamic, &c.Static})
                    for (const report::Figure& x : *g)
                        if (x.Name == f.Name)
                            own = &x;
                ASSERT_TRUE(own);
                values.push_back(own->Value);
                const auto cells = comparison->FindAll([&](const Element& e) {
                    return e.Attribute("data-figure") == f.Name &&
                           e.Attribute("data-unit") == std::to_string(unit);
                });
                ASSERT_EQ(cells.size(), 1u);
                // Compared exactly: the attribute must carry enough digits to read back as the
                // same double, unlike the rounded text a reader sees.
                EXPECT_EQ(std::strtod(cells[0]->Attribute("data-value").c_str(), nullptr),
                          own->Value);
                // A figure may have no spread within its unit; then nothing is asked of
                // data-within.
                if (std::isfinite(own->Spread)) {
                    EXPECT_EQ(std::strtod(cells[0]->Attribute("data-within").c_str(), nullptr),
                              own->Spread);
                    EXPECT_NE(cells[0]->Text.find("within"), std::string::npos);
                }
            }
            const auto between = comparison->FindAll([&](const Element& e) {
                return e.Attribute("class") == "between" && e.Attribute("data-figure") == f.Name;
            });
            ASSERT_EQ(between.size(), 1u);
            // The tolerance follows the size of the figure: at a value of 1900 it is about 1.9e-9.
            EXPECT_NEAR(std::strtod(between[0]->Attribute("data-between").c_str(), nullptr),
                        Sd(values), 1e-12 * (1 + std::abs(values[0])));
            // Moving each unit by a constant leaves just the shifts' own deviation, about 0.569,
            // whatever the figure. The tolerance is wider than above because adding a small shift
            // to a large value rounds.
            EXPECT_NEAR(Sd(values), Sd({0.0, 0.8, -0.3}), 1e-9 * (1 + std::abs(values[0])));
            ++compared;
        }
    }
    EXPECT_GT(compared, 5);
}

TEST_F(UnitComparisonTest, AnUpperLimitInAnyUnitGivesNoSpreadBetweenAndSaysWhy) {
    // A copy, so that the limit can be set on unit 2's channel 1 alone while the other two units
    // keep plain values.
    report::ReportModel model = Model;
    for (report::Figure& f : model.Channels[1].Dynamic)
        if (f.Name == "thd_db")
            f.UpperLimit = true;
    // The copied comparison was made before the flag was set and has to be worked out again.
    model.Comparison = report::CompareUnits(model.Channels);
    std::string error;
    const auto tree = pagetree::Parse(report::ReportHtml(model), error);
    ASSERT_TRUE(tree) << error;
    const auto cells = tree->FindAll([](const Element& e) {
        return e.Attribute("class") == "between" && e.Attribute("data-figure") == "thd_db";
    });
    ASSERT_EQ(cells.size(), 1u);
    // The attribute is left out altogether instead of holding a NaN or a number that a reader of
    // the page might take as a spread.
    EXPECT_FALSE(cells[0]->Has("data-between"));
    EXPECT_NE(cells[0]->Text.find("an upper limit in some unit"), std::string::npos);
    const Element* limited = tree->FindFirst("td", "data-limit", "upper");
    ASSERT_TRUE(limited);
    EXPECT_NE(limited->Text.find("below"), std::string::npos);
}

TEST_F(UnitComparisonTest, AReportOfOneKitHasNeitherUnitsNorComparison) {
    const std::string one = report::ReportHtml(fixture::TwoChannelReport());
    // The last string is a style sheet selector: even the styles for units stay out of a page that
    // has none.
    for (const char* absent : {"class=\"unit\"", "id=\"comparison\"", "section.unit"})
        EXPECT_EQ(one.find(absent), std::string::npos) << absent;
    // The units' page names nothing outside itself either.
    for (const char* pattern : {"http:", "https:", "url(", "@import", "src=", "href=", "<script"}) {
        // Each pattern gets a fresh copy with the SVG namespace declarations cut out. They are
        // names, not something to load, yet they would match "http:".
        std::string page = Page;
        for (std::size_t at; (at = page.find("xmlns=\"http://www.w3.org/2000/svg\"")) != page.npos;)
            page.erase(at, 34);
        EXPECT_EQ(page.find(pattern), std::string::npos) << pattern;
    }
}

} // namespace
