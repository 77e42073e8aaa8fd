// The report page read back as XML: every section, figure cell, plot and note
// of the model where the page promises it, escaped, and the same bytes for the
// same model.
#include "PageTree.h"
#include "ReportFixture.h"
#include "ReportPage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <sstream>

using pagetree::Element;

namespace {

// Each test starts from a fresh two-channel model, the page made from it and that page parsed. The
// tests then look elements up by the names and attributes that the page gives them.
class ReportPageTest : public testing::Test {
protected:
    void SetUp() override {
        Model = fixture::TwoChannelReport();
        Page = report::ReportHtml(Model);
        std::string error;
        Tree = pagetree::Parse(Page, error);
        // A fatal failure in SetUp keeps the test body from running, so tests may use Tree without
        // checking it.
        ASSERT_TRUE(Tree) << "the page is not well-formed: " << error;
    }

    // ASSERT needs a function that returns void, so a missing section is a plain failure here and
    // an empty element stands in: lookups in it find nothing instead of following a null pointer.
    // The reference points into Tree and lives no longer than it.
    const Element& Channel(int n) const {
        const Element* section = Tree->FindFirst("section", "id", "channel-" + std::to_string(n));
        EXPECT_TRUE(section) << "no section for channel " << n;
        static const Element none;
        return section ? *section : none;
    }

    // Page and Tree show Model as SetUp made it. A test that changes Model must render and parse
    // again to see the change.
    report::ReportModel Model;
    std::string Page;
    std::unique_ptr<Element> Tree;
};

// The summary cell of a figure and its run cells share data-name; only run cells carry data-run.
// perRun picks one kind or the other.
std::vector<const Element*> WithName(const Element& scope, const std::string& name, bool perRun) {
    return scope.FindAll([&](const Element& e) {
        return e.Attribute("data-name") == name && e.Has("data-run") == perRun;
    });
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(ReportPageTest, TitleMadeLineAndSetUpComeFirstWithTheirTextIntact) {
    const Element* h1 = Tree->FindFirst("h1");
    ASSERT_TRUE(h1);
    EXPECT_EQ(h1->Text, Model.Title);
    const Element* made = Tree->FindFirst("p", "class", "made");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->Text, Model.MadeLine);
    const Element* setup = Tree->FindFirst("section", "id", "setup");
    ASSERT_TRUE(setup);
    const auto rows = setup->FindAll([](const Element& e) { return e.Name == "tr"; });
    ASSERT_EQ(rows.size(), Model.Setup.size());
    // An element's Text joins its children's with nothing between, so a row reads as caption and
    // value run together, such as "WindowBlackman-Harris, 4 terms". White space between the cells
    // would break this.
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i]->Text, Model.Setup[i].Caption + Model.Setup[i].Value);
    EXPECT_LT(Page.find("<section class=\"setup\""), Page.find("<section class=\"channel\""));
}

TEST_F(ReportPageTest, EachChannelHasItsHeadingGroupsPlotsAndNotesInOrder) {
    for (const auto& c : Model.Channels) {
        const Element& section = Channel(c.Channel);
        ASSERT_TRUE(section.FindFirst("h2"));
        EXPECT_EQ(section.FindFirst("h2")->Text, "Channel " + std::to_string(c.Channel));
        const Element* source = section.FindFirst("p", "class", "source");
        ASSERT_TRUE(source);
        EXPECT_NE(source->Text.find(c.RawFile), std::string::npos) << source->Text;
        const std::string runs = std::to_string(c.Runs) + (c.Runs == 1 ? " run" : " runs");
        EXPECT_NE(
            source->Text.find(runs + " \u00d7 " + std::to_string(c.SamplesPerRun) + " samples"),
            std::string::npos)
            << source->Text;

        const auto groups = section.FindAll([](const Element& e) { return e.Has("data-group"); });
        // Channel 2 has no fit figures, yet its fit group must be there; likewise a plot without
        // data keeps its place among the five below.
        ASSERT_EQ(groups.size(), 3u);
        EXPECT_EQ(groups[0]->Attribute("data-group"), "dynamic");
        EXPECT_EQ(groups[1]->Attribute("data-group"), "fit");
        EXPECT_EQ(groups[2]->Attribute("data-group"), "static");
        EXPECT_EQ(groups[1]->FindFirst("h3")->Text, "Sine fit (IEEE 1057)");

        const auto plots = section.FindAll([](const Element& e) { return e.Has("data-plot"); });
        ASSERT_EQ(plots.size(), 5u);
        const char* kinds[] = {"spectrum", "dnl", "inl", "histogram", "time"};
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_EQ(plots[i]->Attribute("data-plot"), kinds[i]);
        ASSERT_TRUE(section.FindFirst("section", "class", "notes"));
    }
}

TEST_F(ReportPageTest, EveryFigureHasOneValueCellWithItsFullPrecisionValue) {
    for (const auto& c : Model.Channels) {
        const Element& section = Channel(c.Channel);
        for (const auto* group : {&c.Dynamic, &c.Fit, &c.Static}) {
            for (const report::Figure& f : *group) {
                SCOPED_TRACE("channel " + std::to_string(c.Channel) + " " + f.Name);
                const auto cells = WithName(section, f.Name, false);
                ASSERT_EQ(cells.size(), 1u);
                const Element& cell = *cells[0];
                // A refused figure shows a dash and then its reason, and has no data-value, so a
                // reader of the attributes cannot take it for a number.
                if (std::isnan(f.Value)) {
                    EXPECT_FALSE(cell.Has("data-value"));
                    EXPECT_EQ(cell.Text, "\u2014" + f.Why);
                    continue;
                }
                // Compared without tolerance: the attribute must carry enough digits to read back
                // as the very same double.
                EXPECT_EQ(std::strtod(cell.Attribute("data-value").c_str(), nullptr), f.Value);
                if (std::isnan(f.Spread))
                    EXPECT_FALSE(cell.Has("data-spread"));
                else
                    EXPECT_EQ(std::strtod(cell.Attribute("data-spread").c_str(), nullptr),
                              f.Spread);
            }
        }
    }
}

struct CellCase {
    int Channel;
    std::string Name;
    int Run; // 0: the summary
    std::string Text;
};

TEST_F(ReportPageTest, CellsReadAsTheCommandLinePrintsThem) {
    // Worked out from the fixture: SNR run 1 is 71.84 + 0.31 * 0.09 = 71.8679, shown as 71.868,
    // and run 4 is 71.84 + 1.12 * 0.09 = 71.9408, shown as 71.941. Summary cells use the figure's
    // Decimals and unit, run cells three decimals and no unit. THD run 3 is NaN and run 6 a bound.
    // A figure with no decimals, such as missing_codes, stays a whole number in both.
    const std::vector<CellCase> cases = {
        {1, "snr_db", 0, "71.84 dB"},
        {1, "fit_frequency_hz", 0, "10131.8372 Hz"},
        {1, "missing_codes", 0, "23"},
        {1, "snr_db", 1, "71.868"},
        {1, "snr_db", 4, "71.941"},
        {1, "missing_codes", 8, "23"},
        {1, "thd_db", 3, "\u2014"},
        {1, "thd_db", 6, "\u2264 -96.000"},
        {1, "fit_frequency_hz", 2, "10131.837"},
        {2, "thd_db", 0, "below -95.00 dB"},
        {2, "fundamental_hz", 0, "375.00 Hz"},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Channel) + " " + c.Name + " run " + std::to_string(c.Run));
        const Element& section = Channel(c.Channel);
        const auto cells = section.FindAll([&](const Element& e) {
            // Run 0 asks for the cell without data-run. An absent attribute reads as an empty
            // string, which no run number equals.
            return e.Attribute("data-name") == c.Name &&
                   (c.Run == 0 ? !e.Has("data-run")
                               : e.Attribute("data-run") == std::to_string(c.Run));
        });
        ASSERT_EQ(cells.size(), 1u);
        EXPECT_EQ(cells[0]->Text, c.Text);
    }
}

TEST_F(ReportPageTest, EveryRunHasACellWithThreeDecimalsOrADashWhenThereAreSeveralRuns) {
    // Accepts a number with three decimals, with or without the bound sign, a whole number, or a
    // lone dash.
    const std::regex runText("(\u2264 )?-?[0-9]+\\.[0-9]{3}|[0-9]+|\u2014");
    for (const auto& c : Model.Channels) {
        const Element& section = Channel(c.Channel);
        for (const auto* group : {&c.Dynamic, &c.Fit, &c.Static}) {
            for (const report::Figure& f : *group) {
                SCOPED_TRACE("channel " + std::to_string(c.Channel) + " " + f.Name);
                const auto cells = WithName(section, f.Name, true);
                if (c.Runs == 1) {
                    EXPECT_TRUE(cells.empty());
                    continue;
                }
                ASSERT_EQ(cells.size(), f.PerRun.size());
                for (std::size_t k = 0; k < cells.size(); ++k) {
                    // Runs are numbered from 1 on the page and from 0 in PerRun.
                    EXPECT_EQ(cells[k]->Attribute("data-run"), std::to_string(k + 1));
                    const std::string& text = cells[k]->Text;
                    EXPECT_TRUE(std::regex_match(text, runText)) << text;
                    if (std::isnan(f.PerRun[k]))
                        continue;
                    // Skips the bound sign, which strtod would not get past. Its UTF-8 bytes all
                    // lie outside ASCII, so none of them is taken for a digit.
                    const std::size_t digits = text.find_first_of("-0123456789");
                    ASSERT_NE(digits, std::string::npos) << text;
                    // Rounding to three decimals moves a value by at most half of the last one;
                    // 1e-9 covers the error of the doubles.
                    EXPECT_NEAR(std::strtod(text.c_str() + digits, nullptr), f.PerRun[k],
                                5e-4 + 1e-9);
                    // rfind with position 0 matches only at the start, so the sign must open the
                    // text of a bound and of no other run.
                    EXPECT_EQ(text.rfind("\u2264", 0) == 0, bool(f.PerRunLimit[k])) << text;
                }
            }
        }
    }
}

// However many runs, a figure table keeps its three columns: the runs'
// values go in a row of their own under each figure, with their hooks.
TEST_F(ReportPageTest, RunsGoInARowUnderEachFigureWhateverTheirNumber) {
    // 2 cuts the fixture's eight runs short, 8 leaves them, 20 adds more.
    for (const std::size_t runs : {std::size_t(2), std::size_t(8), std::size_t(20)}) {
        SCOPED_TRACE(std::to_string(runs) + " runs");
        auto model = Model;
        auto& c = model.Channels[0];
        for (auto* group : {&c.Dynamic, &c.Fit, &c.Static})
            for (report::Figure& f : *group) {
                // New entries repeat the figure's value and are not bounds. c.Runs stays 8, so the
                // run cells must follow the length of PerRun.
                f.PerRun.resize(runs, f.Value);
                f.PerRunLimit.resize(runs, false);
            }
        std::string error;
        const auto tree = pagetree::Parse(report::ReportHtml(model), error);
        ASSERT_TRUE(tree) << error;
        const Element* section = tree->FindFirst("section", "id", "channel-1");
        ASSERT_TRUE(section);
        for (const Element* table :
             section->FindAll([](const Element& e) { return e.Name == "table"; })) {
            for (const Element* row :
                 table->FindAll([](const Element& e) { return e.Name == "tr"; })) {
                const auto cells =
                    row->FindAll([](const Element& e) { return e.Name == "td" || e.Name == "th"; });
                // A row of runs is one cell across all three columns; any other row, headings
                // included, has three cells.
                if (row->Attribute("class") == "runs") {
                    ASSERT_EQ(cells.size(), 1u);
                    EXPECT_EQ(cells[0]->Attribute("colspan"), "3");
                } else {
                    EXPECT_EQ(cells.size(), 3u) << row->Text;
                }
            }
        }
        const auto snr = WithName(*section, "snr_db", true);
        ASSERT_EQ(snr.size(), runs);
        EXPECT_EQ(snr.back()->Attribute("data-run"), std::to_string(runs));
        EXPECT_EQ(snr.back()->Name, "span");
    }
}

// Offset and gain error read in one row each: LSB, then millivolts, with
// the value in volts for machines.
TEST_F(ReportPageTest, AFigureInVoltsSharesItsRowInMillivolts) {
    // A reference into Model, so the page made below sees the change. The name check guards
    // against a new order in the fixture's list.
    auto& offset = Model.Channels[0].Static[5];
    ASSERT_EQ(offset.Name, "offset_error_lsb");
    offset.Decimals = 3;
    offset.AlsoInVolts = report::InVolts{"offset_error_v", 0.002};
    std::string error;
    const auto tree = pagetree::Parse(report::ReportHtml(Model), error);
    ASSERT_TRUE(tree) << error;
    const auto cells = WithName(Channel(1), "offset_error_lsb", false);
    ASSERT_EQ(cells.size(), 1u);
    const auto rows = tree->FindAll([](const Element& e) {
        return e.Name == "tr" && e.FindFirst("th") && e.FindFirst("th")->Text == "Offset error";
    });
    ASSERT_EQ(rows.size(), 1u);
    // 0.11 LSB at 0.002 V per LSB is 0.00022 V, shown as 0.220 mV; the spread of 0.7 * 0.03 =
    // 0.021 LSB gives 0.042 mV.
    EXPECT_NE(rows[0]->Text.find("0.110 LSB (0.220 mV)"), std::string::npos) << rows[0]->Text;
    EXPECT_NE(rows[0]->Text.find("\u00b1 0.021 (0.042 mV)"), std::string::npos) << rows[0]->Text;
    const Element* volts = rows[0]->FindFirst("span", "data-name", "offset_error_v");
    ASSERT_TRUE(volts);
    // The attributes stay in volts. DOUBLE_EQ allows a few units in the last place, so the page
    // need not multiply in the same order.
    EXPECT_DOUBLE_EQ(std::strtod(volts->Attribute("data-value").c_str(), nullptr), 0.11 * 0.002);
    EXPECT_DOUBLE_EQ(std::strtod(volts->Attribute("data-spread").c_str(), nullptr),
                     offset.Spread * 0.002);
}

TEST_F(ReportPageTest, SummaryAtTheTopGivesEachChannelsKeyFigures) {
    const Element* summary = Tree->FindFirst("section", "id", "summary");
    ASSERT_TRUE(summary);
    EXPECT_LT(Page.find("id=\"summary\""), Page.find("id=\"setup\""));
    const auto rows = summary->FindAll([](const Element& e) { return e.Has("data-summary"); });
    ASSERT_EQ(rows.size(), Model.Channels.size());
    // A missing cell reads as "(none)", so the comparison fails with a clear text and not on a
    // null pointer.
    const auto cell = [&](std::size_t row, const std::string& figure) {
        const Element* found = rows[row]->FindFirst("td", "data-figure", figure);
        return found ? found->Text : std::string("(none)");
    };
    EXPECT_EQ(rows[0]->Attribute("data-summary"), "channel-1");
    EXPECT_EQ(rows[0]->FindFirst("th")->Text, "Channel 1");
    EXPECT_EQ(cell(0, "sinad_db"), "71.62");
    // One cell serves both DNL limits: -1.00 is DNL min and 0.41 is DNL max.
    EXPECT_EQ(cell(0, "dnl_min_lsb"), "-1.00\u00a0\u2026 0.41");
    EXPECT_EQ(cell(0, "missing_codes"), "23");
    EXPECT_EQ(cell(0, "offset_error_lsb"), "0.11");
    // Channel 2's THD has UpperLimit set, which reads "<" here and "below" in the channel's own
    // table.
    EXPECT_EQ(cell(1, "thd_db"), "<\u00a0-95.00");
    // Channel 2 has neither a DNL min nor a SINAD figure; a figure that is absent reads as a dash.
    EXPECT_EQ(cell(1, "dnl_min_lsb"), "\u2014");
    EXPECT_EQ(cell(1, "sinad_db"), "\u2014");
    EXPECT_EQ(rows[1]->FindFirst("th")->Text, "Channel 2");
}

TEST_F(ReportPageTest, PlotsHaveDrawnSvgOrSayTheyAreNotAvailable) {
    // OneRunChannel fills neither DNL nor INL values; its other three plots have data.
    const std::map<int, std::set<std::string>> missing = {{1, {}}, {2, {"dnl", "inl"}}};
    for (const auto& c : Model.Channels) {
        const Element& section = Channel(c.Channel);
        for (const Element* plot :
             section.FindAll([](const Element& e) { return e.Has("data-plot"); })) {
            const std::string kind = plot->Attribute("data-plot");
            SCOPED_TRACE("channel " + std::to_string(c.Channel) + " " + kind);
            const Element* svg = plot->FindFirst("svg");
            if (missing.at(c.Channel).count(kind)) {
                EXPECT_FALSE(svg);
                EXPECT_NE(plot->Text.find("Not available"), std::string::npos);
                continue;
            }
            ASSERT_TRUE(svg);
            EXPECT_TRUE(svg->Has("viewBox"));
            // Axes, grid and at least one drawn curve with many points.
            const auto drawn = svg->FindAll([](const Element& e) {
                // A data curve is taken to be an unfilled path with more than 200 characters of
                // points that is not in the grid's colour. A change to that colour on the page
                // needs one here, or the grid could pass for a curve.
                return e.Name == "path" && e.Attribute("d").size() > 200 &&
                       e.Attribute("fill") == "none" && e.Attribute("stroke") != "#d8d8d8";
            });
            EXPECT_FALSE(drawn.empty());
            ASSERT_TRUE(plot->FindFirst("figcaption"));
            EXPECT_FALSE(plot->FindFirst("figcaption")->Text.empty());
        }
    }
}

TEST_F(ReportPageTest, SpectrumShowsEveryMarkerLabel) {
    const Element* spectrum = Channel(1).FindFirst("figure", "data-plot", "spectrum");
    ASSERT_TRUE(spectrum);
    std::multiset<std::string> texts;
    for (const Element* t : spectrum->FindAll([](const Element& e) { return e.Name == "text"; }))
        texts.insert(t->Text);
    // The count takes in all text of the plot, not just marker labels, so it asks for at least
    // one.
    for (const char* label : {"F", "2", "3", "4", "5", "6", "spur"})
        EXPECT_GE(texts.count(label), 1u) << label;
}

TEST_F(ReportPageTest, NotesAndOutsideTextAreEscapedAndListed) {
    for (const auto& c : Model.Channels) {
        const Element* notes = Channel(c.Channel).FindFirst("section", "class", "notes");
        ASSERT_TRUE(notes);
        const auto items = notes->FindAll([](const Element& e) { return e.Name == "li"; });
        ASSERT_EQ(items.size(), c.Notes.size());
        // The parser undoes the escaping, so equal text means that nothing was lost or escaped
        // twice.
        for (std::size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i]->Text, c.Notes[i]);
    }
    // Checked in the page's bytes, not the tree: channel 2's script note may appear only in
    // escaped form, and the page may hold no script of its own.
    EXPECT_EQ(Page.find("<script"), std::string::npos);
    EXPECT_NE(Page.find("bench &lt;&amp;&gt; &quot;ch2&quot; &#39;raw&#39;.qdc"),
              std::string::npos);
    EXPECT_NE(Page.find("refused: &lt;clipping&gt; &amp; too few"), std::string::npos);

    // Without notes the section stays and says so.
    Model.Channels[1].Notes.clear();
    std::string error;
    const auto tree = pagetree::Parse(report::ReportHtml(Model), error);
    ASSERT_TRUE(tree) << error;
    const Element* notes =
        tree->FindFirst("section", "id", "channel-2")->FindFirst("section", "class", "notes");
    ASSERT_TRUE(notes);
    EXPECT_NE(notes->Text.find("None."), std::string::npos);
}

TEST_F(ReportPageTest, MissingCodesListTheFirstTwentyAndCountTheRest) {
    const Element* missing = Channel(1).FindFirst("p", "class", "missing");
    ASSERT_TRUE(missing);
    const auto& codes = Model.Channels[0].MissingCodes;
    ASSERT_EQ(codes.size(), 23u);
    // The fixture's codes step by 173 from 64, so codes[19] is 3351 and codes[20] is 3524. The
    // list must end with ", 3351 and 3 more" and not name 3524.
    EXPECT_NE(missing->Text.find(", " + std::to_string(codes[19]) + " and 3 more"),
              std::string::npos)
        << missing->Text;
    EXPECT_EQ(missing->Text.find(std::to_string(codes[20])), std::string::npos);
    EXPECT_FALSE(Channel(2).FindFirst("p", "class", "missing"));
}

TEST_F(ReportPageTest, SameModelGivesTheSameBytesAndTheMadeLineIsTheOnlyLineThatChanges) {
    // The model is built a second time, so the fixture and the page must both be free of clocks,
    // random numbers and anything else that differs between calls.
    EXPECT_EQ(report::ReportHtml(fixture::TwoChannelReport()), Page);
    // The newline matters: the line counts below agree only if the page does not let it start a
    // new line.
    Model.MadeLine = "Made again from the files\nat 2027-01-01 by qdc7316 --report";
    const auto before = Lines(Page);
    const auto after = Lines(report::ReportHtml(Model));
    ASSERT_EQ(before.size(), after.size());
    int differing = 0;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i]) {
            ++differing;
            EXPECT_EQ(after[i].rfind("<p class=\"made\">", 0), 0u) << after[i];
        }
    EXPECT_EQ(differing, 1);
}

TEST_F(ReportPageTest, SvgNumbersCarryAtMostTwoDecimals) {
    const std::regex longNumber("[0-9]\\.[0-9]{3}");
    // Run cells outside the drawings do have three decimals, so only the text of each svg element
    // is searched.
    for (std::size_t at = Page.find("<svg"); at != std::string::npos;
         at = Page.find("<svg", at + 1)) {
        const std::string svg = Page.substr(at, Page.find("</svg>", at) - at);
        EXPECT_FALSE(std::regex_search(svg, longNumber)) << svg.substr(0, 300);
    }
}

TEST_F(ReportPageTest, EightFullChannelsStayWellUnderTwoMegabytes) {
    report::ReportModel model = Model;
    model.Channels.clear();
    for (int ch = 1; ch <= 8; ++ch)
        model.Channels.push_back(fixture::EightRunChannel(ch));
    const std::string page = report::ReportHtml(model);
    // The limit checked is 1,200,000 bytes for the whole page, with eight runs and five plots in
    // each channel.
    EXPECT_LT(page.size(), 1'200'000u);
    std::string error;
    EXPECT_TRUE(pagetree::Parse(page, error)) << error;
}

TEST_F(ReportPageTest, NothingOutsideThePageIsNamed) {
    // The SVG namespace is a name, not a load; nothing else may name a place.
    std::string page = Page;
    // Takes each 34-character namespace declaration out of a copy of the page; otherwise its
    // "http:" would trip the check below.
    for (std::size_t at; (at = page.find("xmlns=\"http://www.w3.org/2000/svg\"")) != page.npos;)
        page.erase(at, 34);
    for (const char* pattern : {"http:", "https:", "url(", "@import", "src=", "href=", "<script"})
        EXPECT_EQ(page.find(pattern), std::string::npos) << pattern;
    // The page's own content policy has to refuse all sources except inline styles and data
    // images.
    EXPECT_NE(Page.find("default-src 'none'; style-src 'unsafe-inline'; img-src data:"),
              std::string::npos);
}

} // namespace
