/*
 * Builds the whole report page by appending HTML text to one string. ReportHtml writes the head
 * and then the sections in reading order, and each helper returns a finished fragment and keeps no
 * state. Visible numbers are rounded for reading, while data- attributes in the tables carry the
 * full precision for programs. Text from the model goes through HtmlEscape as it is placed into
 * the markup. An empty list in the model gives a short sentence in its section, except that the
 * summary is left out when there are no channels. Whether the model has units decides between a
 * flat run of channels and a comparison followed by channels grouped by unit.
 */
#include "ReportPage.h"
#include "ChannelPlots.h"
#include "FigureCells.h"
#include "HtmlEscape.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace report {

namespace {

// Upper bound on the codes MissingCodesText spells out, so a channel with thousands of missing
// codes still gets a line of readable length.
constexpr std::size_t MissingCodesListed = 20;

// Plain CSS with no url() and no fonts to fetch; nothing in it needs
// escaping, so the page also reads as XML.
constexpr const char* Style = R"(
:root { color-scheme: light; }
body { font-family: system-ui, -apple-system, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif;
  max-width: 60em; margin: 0 auto; padding: 1em 1.5em 3em; line-height: 1.4; color: #1b1b1b; background: #fff; }
h1 { font-size: 1.7em; margin: 0.6em 0 0.2em; }
h2 { font-size: 1.35em; margin: 1.6em 0 0.2em; border-bottom: 2px solid #1f5fa8; padding-bottom: 0.1em; }
h3 { font-size: 1.08em; margin: 1.3em 0 0.3em; }
.made { color: #555; font-size: 0.85em; margin: 0 0 1em; }
.source { margin: 0.2em 0 0.8em; color: #333; }
.source .file { font-family: ui-monospace, "DejaVu Sans Mono", Menlo, Consolas, monospace; font-size: 0.92em; word-break: break-all; }
table { border-collapse: collapse; margin: 0.3em 0 0.8em; font-size: 0.9em; }
th, td { padding: 0.18em 0.5em; border-bottom: 1px solid #ddd; text-align: left; vertical-align: baseline; }
thead th { border-bottom: 1.5px solid #888; font-weight: 600; }
tbody th { font-weight: normal; }
td.value, td.spread, th.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
td.value { font-weight: 600; }
td.value .volts { font-weight: normal; }
tr.runs td { font-size: 0.8em; color: #444; padding: 0 0.5em 0.3em 1.5em; font-variant-numeric: tabular-nums; }
tbody:has(tr.runs) > tr:first-child > * { border-bottom: 0; }
tr.runs .label { color: #777; margin-right: 0.3em; }
tr.runs span.run { display: inline-block; min-width: 5.8em; text-align: right; white-space: nowrap; }
tr.runs span.run::before { content: attr(data-run) ": "; color: #777; }
td.value.undetermined { font-weight: normal; color: #666; }
.kind, .why { font-size: 0.8em; color: #666; font-weight: normal; }
.kind { display: block; white-space: normal; }
.why { display: block; white-space: normal; max-width: 20em; margin-left: auto; }
section.summary table { font-size: 0.82em; }
section.summary th, section.summary td { padding-left: 0.35em; padding-right: 0.35em; }
section.summary td.value { font-weight: normal; white-space: normal; }
section.summary th.num .kind { display: block; }
section.setup td, .made, .source { overflow-wrap: anywhere; }
.hint { color: #555; font-size: 0.85em; margin: 0 0 0.8em; }
.missing { font-size: 0.9em; }
figure.plot { margin: 1em 0 1.4em; }
figure.plot svg { display: block; width: 100%; height: auto; }
figcaption { font-size: 0.85em; color: #444; margin-top: 0.2em; }
.na { color: #666; font-style: italic; border: 1px dashed #bbb; padding: 0.6em 0.8em; margin: 0; }
section.notes li { margin: 0.15em 0; }
@media screen { section.figures { overflow-x: auto; } }
@page { size: A4 portrait; margin: 14mm 13mm 16mm; }
@media print {
  body { max-width: none; padding: 0; font-size: 9.5pt; }
  section.channel { break-before: page; }
  h2 { margin-top: 0; }
  h2, h3 { break-after: avoid; }
  table, figure, .notes { break-inside: avoid; }
  figure.plot { margin: 0.6em 0 0.9em; }
  figure.plot svg { max-width: 100%; max-height: 82mm; }
  a { color: inherit; text-decoration: none; }
}
)";

// Only a page of several kits carries these, so a page of one stays as it was.
constexpr const char* UnitsStyle = R"(
section.comparison td.value { font-weight: normal; }
section.comparison td.between { font-weight: 600; }
@media print {
  section.unit { break-before: page; }
  section.unit > section.channel:first-of-type { break-before: auto; }
}
)";

// The made line must stay on one line of the page source.
std::string OneLine(std::string text) {
    // Each break character becomes one space, so the length stays the same and a CR LF pair leaves
    // two spaces.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return text;
}

// Fixed-point text with the decimals held to 0 to 12, so 15 asked for gives 12 and -1 gives 0.
// Callers test the value or its spread text first, because a NaN would be printed as a word here.
std::string FixedText(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", std::clamp(decimals, 0, 12), value);
    return text;
}

// Finds the longest PerRun of a table's figures. Lengths 0, 3 and 3 give 3; lengths 1 and 1 give
// 0, which tells FigureTable to write no run rows at all.
std::size_t RunCount(const std::vector<Figure>& figures) {
    std::size_t runs = 0;
    for (const Figure& f : figures)
        runs = std::max(runs, f.PerRun.size());
    return runs > 1 ? runs : 0; // one run: its value is the summary
}

// A figure's value in millivolts beside its own unit: " (0.120 mV)".
std::string MillivoltsText(const Figure& f, double value) {
    // Uses the decimals of the figure's own unit for the millivolts too. With VoltsPerUnit 0.0005,
    // a value of 0.24 and three decimals this gives 0.24 * 0.0005 * 1000 = 0.120. AlsoInVolts must
    // be set, which the callers test.
    return " (" + FixedText(value * f.AlsoInVolts->VoltsPerUnit * 1000.0, f.Decimals) + " mV)";
}

// The figure in volts for machines, in its own element of the row.
std::string VoltsSpan(const Figure& f, const std::string& shown) {
    // The attributes are in volts although the visible text is in millivolts, so a reader of
    // data-value must not scale it by the text's unit. ValueCell calls this only for a finite
    // Value with AlsoInVolts set.
    std::string span = "<span class=\"volts\" data-name=\"" + HtmlEscape(f.AlsoInVolts->Name) +
                       "\" data-value=\"" + FullPrecision(f.Value * f.AlsoInVolts->VoltsPerUnit) +
                       "\"";
    // The spread is tested on its own, because a figure can have a value without a finite spread;
    // the attribute is then absent rather than holding a NaN.
    if (std::isfinite(f.Spread))
        span += " data-spread=\"" + FullPrecision(f.Spread * f.AlsoInVolts->VoltsPerUnit) + "\"";
    return span + ">" + HtmlEscape(shown) + "</span>";
}

// The class marks an undetermined figure, and data-name is written in both branches, so a program
// finds the cell even when it holds no number.
std::string ValueCell(const Figure& f) {
    std::string cell = std::string("<td class=\"value") + (f.Undetermined ? " undetermined" : "") +
                       "\" data-name=\"" + HtmlEscape(f.Name) + "\"";
    // Only a finite value gets data-value and its companions. A missing data-value is therefore
    // how the markup says that there is no number, and the cell then explains itself through Why.
    if (std::isfinite(f.Value)) {
        cell += " data-value=\"" + FullPrecision(f.Value) + "\"";
        if (std::isfinite(f.Spread))
            cell += " data-spread=\"" + FullPrecision(f.Spread) + "\"";
        if (f.UpperLimit) // the figure lies below the value
            cell += " data-limit=\"upper\"";
        cell += ">" + HtmlEscape(SummaryText(f));
        if (f.AlsoInVolts)
            cell += VoltsSpan(f, MillivoltsText(f, f.Value));
        // An undetermined figure keeps its number and its attributes; the style only makes it
        // lighter and this line says why.
        if (f.Undetermined)
            cell +=
                "<span class=\"why\">not determined: the spread is wider than the figure</span>";
        return cell + "</td>";
    }
    cell += ">" + SummaryText(f);
    if (!f.Why.empty())
        cell += "<span class=\"why\">" + HtmlEscape(f.Why) + "</span>";
    return cell + "</td>";
}

// SpreadText decides whether there is a spread to show. When it returns an empty string the cell
// stays empty, without millivolts or a kind, but it is still written so that the row keeps its
// three columns.
std::string SpreadCell(const Figure& f) {
    std::string cell = "<td class=\"spread\">" + HtmlEscape(SpreadText(f));
    if (!SpreadText(f).empty() && f.AlsoInVolts)
        cell += HtmlEscape(MillivoltsText(f, f.Spread));
    if (!SpreadText(f).empty() && !f.SpreadKind.empty())
        cell += "<span class=\"kind\">" + HtmlEscape(f.SpreadKind) + "</span>";
    return cell + "</td>";
}

// Each run's value in a row of its own under the figure's, wrapping as the
// column allows, so a page of any number of runs fits the paper.
std::string RunsRow(const Figure& f, std::size_t runs) {
    // The colspan of 3 matches the Figure, Value and Spread columns that FigureTable writes; a
    // column added there has to be added here as well.
    std::string row = "<tr class=\"runs\"><td colspan=\"3\"><span class=\"label\">Runs</span>";
    // Runs is the longest run count in the table, not this figure's own, so RunText must accept an
    // index past the end of a shorter PerRun. Index r counts from 0 while data-run counts from 1,
    // and the style sheet prints data-run in front of the value.
    for (std::size_t r = 0; r < runs; ++r)
        row += " <span class=\"run\" data-name=\"" + HtmlEscape(f.Name) + "\" data-run=\"" +
               std::to_string(r + 1) + "\">" + HtmlEscape(RunText(f, r)) + "</span>";
    return row + "</td></tr>\n";
}

// The group goes into the attribute as it is, so it has to be a plain word like the literals the
// callers pass; the heading is escaped. The h3 is written before the test for an empty list, and
// StaticSection relies on finding it in either case.
std::string FigureTable(const std::string& group, const std::string& heading,
                        const std::vector<Figure>& figures) {
    std::string out = "<section class=\"figures\" data-group=\"" + group + "\">\n<h3>" +
                      HtmlEscape(heading) + "</h3>\n";
    if (figures.empty())
        return out + "<p class=\"na\">Not available.</p>\n</section>\n";
    // The count is taken once over the whole table, so each runs row has the same number of
    // entries and the entries line up from figure to figure.
    const std::size_t runs = RunCount(figures);
    out += "<table>\n<thead><tr><th>Figure</th><th class=\"num\">Value</th>"
           "<th class=\"num\">Spread</th></tr></thead>\n";
    for (const Figure& f : figures) {
        // A figure and its runs stay together, on the page and on paper.
        out += "<tbody><tr><th scope=\"row\">" + HtmlEscape(f.Caption) + "</th>" + ValueCell(f) +
               SpreadCell(f) + "</tr>\n";
        // Both tests are needed: runs is 0 for a table of single runs, and an empty PerRun marks a
        // figure that has no value for a single run even though its neighbours do.
        if (runs > 0 && !f.PerRun.empty()) // not a figure of all runs together
            out += RunsRow(f, runs);
        out += "</tbody>\n";
    }
    return out + "</table>\n</section>\n";
}

// With 23 codes the first 20 are listed, followed by "and 3 more". With 20 or fewer the tail is
// left out. The codes appear in the order they come, and the caller skips an empty list.
std::string MissingCodesText(const std::vector<int>& codes) {
    std::string text = "Missing codes: ";
    const std::size_t listed = std::min(codes.size(), MissingCodesListed);
    for (std::size_t i = 0; i < listed; ++i)
        text += (i ? ", " : "") + std::to_string(codes[i]);
    if (codes.size() > listed)
        text += " and " + std::to_string(codes.size() - listed) + " more";
    return text + ".";
}

// The heading stays even without notes, followed by "None.", so a reader can tell that there were
// no notes from a section that was left out.
std::string NotesSection(const std::vector<std::string>& notes) {
    std::string out = "<section class=\"notes\">\n<h3>Notes</h3>\n";
    if (notes.empty())
        return out + "<p>None.</p>\n</section>\n";
    out += "<ul>\n";
    for (const std::string& note : notes)
        out += "<li>" + HtmlEscape(note) + "</li>\n";
    return out + "</ul>\n</section>\n";
}

// The static figures say first how far their samples can be trusted, then
// what they found; a code no sample hit counts as missing only where its
// absence is significant.
std::string StaticSection(const ChannelReport& c) {
    std::string out = FigureTable("static", "Static figures", c.Static);
    // The sentence is put in after the table's text is built. The 6 is the length of the closing
    // h3 tag with its line break, so the insertion lands at the start of the next line;
    // FigureTable must keep writing exactly that ending.
    if (!c.StaticPrecision.empty()) // under the section's heading
        out.insert(out.find("</h3>\n") + 6,
                   "<p class=\"precision\">" + HtmlEscape(c.StaticPrecision) + "</p>\n");
    // MissingCodes is a list of numbers that is formatted here, while UnseenCodes arrives as a
    // finished sentence. Either, both or neither may be present.
    if (!c.MissingCodes.empty())
        out += "<p class=\"missing\">" + HtmlEscape(MissingCodesText(c.MissingCodes)) + "</p>\n";
    if (!c.UnseenCodes.empty())
        out += "<p class=\"missing\">" + HtmlEscape(c.UnseenCodes) + "</p>\n";
    return out;
}

// Among several kits each unit has a channel of that number.
std::string ChannelId(const ChannelReport& c) {
    const std::string n = std::to_string(c.Channel);
    // Unit 2 with channel 3 gives unit-2-channel-3, and a Unit of 0 gives channel-3. The same text
    // is the section's id and the summary row's data-summary, so a program can go from one to the
    // other.
    return c.Unit > 0 ? "unit-" + std::to_string(c.Unit) + "-channel-" + n : "channel-" + n;
}

// Tests Unit the same way as ChannelId, so the visible heading and the id name the same channel.
std::string ChannelHeading(const ChannelReport& c) {
    const std::string n = std::to_string(c.Channel);
    return c.Unit > 0 ? "Unit " + std::to_string(c.Unit) + ", channel " + n : "Channel " + n;
}

// Puts the numbers first, then the plots, then the notes. The file name is escaped because it is
// free text, while the counts are plain integers.
std::string ChannelSection(const ChannelReport& c) {
    std::string out = "<section class=\"channel\" id=\"" + ChannelId(c) + "\">\n<h2>" +
                      ChannelHeading(c) + "</h2>\n<p class=\"source\"><span class=\"file\">" +
                      HtmlEscape(c.RawFile) + "</span> \u2014 " + std::to_string(c.Runs) +
                      (c.Runs == 1 ? " run" : " runs") + " \u00d7 " +
                      std::to_string(c.SamplesPerRun) + " samples</p>\n";
    out += FigureTable("dynamic", "Dynamic figures", c.Dynamic);
    out += FigureTable("fit", "Sine fit (IEEE 1057)", c.Fit);
    out += StaticSection(c);
    // The plots share one section and are appended in a fixed order; each function returns its own
    // markup for its part of the report.
    out += "<section class=\"plots\">\n<h3>Plots</h3>\n";
    out += SpectrumFigure(c.Spectrum);
    out += DnlFigure(c.Dnl);
    out += InlFigure(c.Inl);
    out += HistogramFigure(c.Histogram);
    out += TimeFigure(c.Time);
    out += "</section>\n";
    out += NotesSection(c.Notes);
    return out + "</section>\n";
}

// The summary's columns: a figure, or the least and largest of a range.
struct SummaryColumn {
    // Heading and Unit are what the reader sees, and Name and UpTo are the keys FindFigure looks
    // for. Unit may be an empty string but not null, since SummarySection reads its first
    // character.
    const char* Heading;
    const char* Unit;
    const char* Name;
    const char* UpTo = nullptr; // the range's largest
};

// The names must match Figure::Name exactly; a name that no figure has shows as a dash in each row
// instead of failing. The order here is the order of the columns.
constexpr SummaryColumn SummaryColumns[] = {
    {"SINAD", "dB", "sinad_db"},
    {"ENOB", "bits", "enob_bits"},
    {"THD", "dBc", "thd_db"},
    {"SFDR", "dBc", "sfdr_dbc"},
    {"DNL", "LSB", "dnl_min_lsb", "dnl_max_lsb"},
    {"INL", "LSB", "inl_min_lsb", "inl_max_lsb"},
    {"Missing codes", "", "missing_codes"},
    {"Offset error", "LSB", "offset_error_lsb"},
    {"Gain error", "LSB", "gain_error_lsb"},
};

// Searches the dynamic, fit and static groups in that order, and the first match wins. The pointer
// leads into the channel report, so it is valid only as long as that report is neither changed nor
// destroyed.
const Figure* FindFigure(const ChannelReport& c, const char* name) {
    for (const auto* group : {&c.Dynamic, &c.Fit, &c.Static})
        for (const Figure& f : *group)
            if (f.Name == name)
                return &f;
    return nullptr;
}

// A figure as short as the summary's column needs: no unit, two decimals at most.
std::string ShortText(const Figure* f) {
    // A figure that was not found and one without a finite value look the same here, so callers
    // may pass the result of FindFigure unchecked.
    if (!f || !std::isfinite(f->Value))
        return "\u2014";
    // Two decimals is a ceiling and not a fixed width: a figure with 4 decimals and value 11.2468
    // becomes 11.25, while a count with 0 decimals stays a whole number.
    const std::string text = FixedText(f->Value, std::min(f->Decimals, 2));
    // The no-break space keeps the sign and its number on one line. The plain "<" is escaped later
    // by SummarySection, so this text must not go into the markup directly.
    return f->UpperLimit ? "<\u00a0" + text : text;
}

std::string SummarySection(const std::vector<ChannelReport>& channels) {
    std::string out = "<section class=\"summary\" id=\"summary\">\n<h2>Summary</h2>\n"
                      "<table>\n<thead><tr><th>Channel</th>";
    for (const SummaryColumn& column : SummaryColumns) {
        out += "<th class=\"num\">" + std::string(column.Heading);
        // An empty unit, as for the missing codes, writes no span and so leaves no blank second
        // line in the heading.
        if (*column.Unit)
            out += "<span class=\"kind\">" + std::string(column.Unit) + "</span>";
        out += "</th>";
    }
    out += "</tr></thead>\n<tbody>\n";
    for (const ChannelReport& c : channels) {
        out += "<tr data-summary=\"" + ChannelId(c) + "\"><th scope=\"row\">" + ChannelHeading(c) +
               "</th>";
        for (const SummaryColumn& column : SummaryColumns) {
            const Figure* low = FindFigure(c, column.Name);
            std::string text = ShortText(low);
            // For a range the text holds the least value so far, and the largest is added only
            // when both ends are finite. Ends of -0.312 and 0.457 read as -0.31 … 0.46.
            if (column.UpTo) {
                const Figure* high = FindFigure(c, column.UpTo);
                if (low && high && std::isfinite(low->Value) && std::isfinite(high->Value))
                    text += "\u00a0\u2026 " + ShortText(high); // may wrap after the dots
            }
            out += "<td class=\"value\" data-figure=\"" + std::string(column.Name) + "\">" +
                   HtmlEscape(text) + "</td>";
        }
        out += "</tr>\n";
    }
    return out + "</tbody>\n</table>\n<p class=\"hint\">Each figure over all runs of the "
                 "channel; its spread, each run's value and why a figure is missing are in the "
                 "channel's section.</p>\n</section>\n";
}

// Each row is a caption and a value, both escaped, in the order of the model. An empty list still
// leaves a section that says so.
std::string SetupSection(const std::vector<SetupRow>& rows) {
    std::string out = "<section class=\"setup\" id=\"setup\">\n<h2>Set-up</h2>\n";
    if (rows.empty())
        return out + "<p class=\"na\">Not recorded.</p>\n</section>\n";
    out += "<table>\n<tbody>\n";
    for (const SetupRow& row : rows)
        out += "<tr><th scope=\"row\">" + HtmlEscape(row.Caption) + "</th><td>" +
               HtmlEscape(row.Value) + "</td></tr>\n";
    return out + "</tbody>\n</table>\n</section>\n";
}

// A unit's value with its spread within the unit, read as the unit's own table reads it.
std::string ComparedCell(const ComparedFigure& f, std::size_t u, int unit) {
    // A temporary Figure is filled so that SummaryText and SpreadText format it as they do
    // elsewhere. Values, Within and Limit are read at the same index u and need an entry for each
    // unit of the comparison.
    Figure shown;
    shown.Unit = f.Unit;
    shown.Decimals = f.Decimals;
    shown.Value = f.Values[u];
    shown.Spread = f.Within[u];
    shown.UpperLimit = f.Limit[u];
    std::string cell = "<td class=\"value\" data-figure=\"" + HtmlEscape(f.Name) +
                       "\" data-unit=\"" + std::to_string(unit) + "\"";
    // As in ValueCell, a value that is not finite leaves out the numeric attributes. The spread is
    // called data-within here, to keep it apart from data-between in the last column.
    if (std::isfinite(shown.Value)) {
        cell += " data-value=\"" + FullPrecision(shown.Value) + "\"";
        if (std::isfinite(shown.Spread))
            cell += " data-within=\"" + FullPrecision(shown.Spread) + "\"";
        if (shown.UpperLimit)
            cell += " data-limit=\"upper\"";
    }
    cell += ">" + HtmlEscape(SummaryText(shown));
    if (!SpreadText(shown).empty())
        cell += "<span class=\"kind\">" + HtmlEscape(SpreadText(shown)) + " within</span>";
    return cell + "</td>";
}

std::string BetweenCell(const ComparedFigure& f) {
    std::string cell = "<td class=\"between\" data-figure=\"" + HtmlEscape(f.Name) + "\"";
    // Without a finite spread between the units the cell shows a dash and the reason, and no
    // data-between is written.
    if (!std::isfinite(f.Between))
        return cell + ">\u2014<span class=\"why\">" + HtmlEscape(f.Why) + "</span></td>";
    // A count's spread is a fraction of one.
    return cell + " data-between=\"" + FullPrecision(f.Between) + "\">\u00b1 " +
           HtmlEscape(FixedText(f.Between, f.Decimals == 0 ? 1 : f.Decimals)) +
           "<span class=\"kind\">sd of " + std::to_string(f.Values.size()) + " units</span></td>";
}

// Makes one table per compared channel, with a column for each unit and a last one for the spread
// between them. An empty list is reported in a sentence, since the units may have no channel in
// common.
std::string ComparisonSection(const std::vector<ChannelComparison>& comparisons) {
    std::string out = "<section class=\"comparison\" id=\"comparison\">\n<h2>Units compared</h2>\n"
                      "<p class=\"source\">Each unit's figure over its runs with its spread "
                      "within the unit, and the spread between the units: the standard "
                      "deviation of the units' figures.</p>\n";
    if (comparisons.empty())
        return out +
               "<p class=\"na\">No channel was taken on more than one unit.</p>\n</section>\n";
    for (const ChannelComparison& c : comparisons) {
        out += "<section class=\"figures\" data-compare-channel=\"" + std::to_string(c.Channel) +
               "\">\n<h3>Channel " + std::to_string(c.Channel) +
               "</h3>\n<table>\n<thead><tr>"
               "<th>Figure</th>";
        for (int unit : c.Units)
            out += "<th class=\"num\" data-unit=\"" + std::to_string(unit) + "\">Unit " +
                   std::to_string(unit) + "</th>";
        out += "<th class=\"num\">Between units</th></tr></thead>\n<tbody>\n";
        for (const ComparedFigure& f : c.Figures) {
            out += "<tr><th scope=\"row\">" + HtmlEscape(f.Caption) + "</th>";
            // The position u picks the figure's values and c.Units[u] gives the number shown, so
            // the order of c.Units must be the order in which each figure's Values were filled.
            for (std::size_t u = 0; u < c.Units.size(); ++u)
                out += ComparedCell(f, u, c.Units[u]);
            out += BetweenCell(f) + "</tr>\n";
        }
        out += "</tbody>\n</table>\n</section>\n";
    }
    return out + "</section>\n";
}

// Goes through all channels and takes those with this unit's number, keeping the model's order.
// The channels need not be grouped by unit beforehand, and a unit without any still gets its
// heading and caption.
std::string UnitSection(const UnitReport& unit, const std::vector<ChannelReport>& channels) {
    const std::string n = std::to_string(unit.Unit);
    std::string out = "<section class=\"unit\" id=\"unit-" + n + "\" data-unit=\"" + n +
                      "\">\n<h2>Unit " + n + "</h2>\n<p class=\"source\">" +
                      HtmlEscape(unit.Caption) + "</p>\n";
    for (const ChannelReport& channel : channels)
        if (channel.Unit == unit.Unit)
            out += ChannelSection(channel);
    return out + "</section>\n";
}

} // namespace

std::string ReportHtml(const ReportModel& model) {
    // The charset comes first because it governs how the following bytes are read, and the policy
    // comes before the style because it applies to what follows it. The policy has to allow inline
    // styles, or the page's own style element would be ignored.
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n";
    // Should anything ever name an outside resource, the browser refuses it.
    out += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
           "style-src 'unsafe-inline'; img-src data:\"/>\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n";
    // The style text goes in unescaped, so it must not contain anything that needs escaping. The
    // extra rules are added under the same test that selects the unit layout below.
    out += "<title>" + HtmlEscape(model.Title) + "</title>\n<style>" + Style +
           (model.Units.empty() ? "" : UnitsStyle) + "</style>\n";
    out += "</head>\n<body>\n<header>\n<h1>" + HtmlEscape(model.Title) + "</h1>\n";
    out += "<p class=\"made\">" + HtmlEscape(OneLine(model.MadeLine)) + "</p>\n</header>\n";
    if (!model.Channels.empty())
        out += SummarySection(model.Channels);
    out += SetupSection(model.Setup);
    // Model.Units chooses the layout, while each channel's own Unit chooses its id and heading, so
    // the two have to be filled together. In the unit layout a channel's section appears only
    // under a unit with the same number.
    if (model.Units.empty()) {
        for (const ChannelReport& channel : model.Channels)
            out += ChannelSection(channel);
    } else {
        out += ComparisonSection(model.Comparison);
        for (const UnitReport& unit : model.Units)
            out += UnitSection(unit, model.Channels);
    }
    out += "</body>\n</html>\n";
    return out;
}

} // namespace report
