/*
 * Writes a catalogue run's cases as a JSON report, a JUnit XML text, a self-contained HTML page
 * and a plain-text table, and reads a JSON report back. All forms share one status count line and
 * one exit code, the largest any case gives. Sample rates join the suite names only when the cases
 * use more than one rate. writeHtml builds on toJson: it copies pictures into the report folder,
 * writes report.json with the new relative paths, then embeds the rows in index.html.
 */
#include "cli/CatalogueReports.h"
#include "cli/MeasurementOptions.h"
#include "cli/OutputFile.h"

#include <map>
#include <set>

namespace
{
// This is the order in which statuses appear in the count line. A status missing from this list is
// counted in the total but never named.
const char* statusOrder[] = { "ok", "outside", "failed", "crashed", "timedOut", "skipped" };

bool severalRates (const std::vector<CatalogueCase>& cases)
{
    // Rates are rounded before comparing, so 44100.0 and 44100.4 count as one rate.
    std::set<int> rates;

    for (const auto& c : cases)
        rates.insert (juce::roundToInt (c.sampleRate));

    return rates.size() > 1;
}

juce::String escapeHtml (const juce::String& text)
{
    // '&' is replaced first, so the entities added after it are not escaped a second time.
    return text.replace ("&", "&amp;").replace ("<", "&lt;").replace (">", "&gt;").replace ("\"", "&quot;");
}

juce::String countStatuses (const std::vector<CatalogueCase>& cases)
{
    std::map<juce::String, int> counts;

    for (const auto& c : cases)
        ++counts[c.status];

    juce::StringArray parts;

    for (const auto* status : statusOrder)
        if (counts[status] > 0)
            parts.add (juce::String (counts[status]) + " " + status);

    // Three ok, one failed and one skipped case give "5 cases: 3 ok, 1 failed, 1 skipped"; no
    // cases give "0 cases: none".
    return juce::String ((int) cases.size()) + " cases: " + (parts.isEmpty() ? juce::String ("none") : parts.joinIntoString (", "));
}
} // namespace

int CatalogueReports::getExitCode (const std::vector<CatalogueCase>& cases)
{
    int code = 0;

    // The worst case decides: one failed case (1) and one outside case (4) give 4, and no cases
    // give 0.
    for (const auto& c : cases)
        code = juce::jmax (code, c.getExitCode());

    return code;
}

juce::var CatalogueReports::toJson (const std::vector<CatalogueCase>& cases, const juce::StringArray& missingBaselines)
{
    juce::Array<juce::var> list;

    for (const auto& c : cases)
        list.add (c.toJson());

    juce::Array<juce::var> missing;

    for (const auto& name : missingBaselines)
        missing.add (name);

    auto* object = new juce::DynamicObject();
    object->setProperty ("cases", list);
    object->setProperty ("missingBaselines", missing);
    object->setProperty ("exitCode", getExitCode (cases));
    // "counts" is the same text as the summary's last line, not a number per status.
    object->setProperty ("counts", countStatuses (cases));
    return juce::var (object);
}

juce::Result CatalogueReports::readJson (const juce::File& file, std::vector<CatalogueCase>& cases, juce::StringArray& missingBaselines)
{
    // Parsing comes first. A missing file reads as an empty string with no "cases" array, so it
    // fails the same way as a file of another kind.
    const auto json = juce::JSON::parse (file.loadFileAsString());
    const auto* list = json["cases"].getArray();

    if (! file.existsAsFile() || list == nullptr)
        return juce::Result::fail (file.getFullPathName() + " is no --json report of a catalogue run");

    // Cases are appended to what the vector already holds, with no check for repeats. Missing
    // baseline names are added once each.
    for (const auto& item : *list)
        cases.push_back (CatalogueCase::fromJson (item));

    if (const auto* missing = json["missingBaselines"].getArray())
        for (const auto& name : *missing)
            missingBaselines.addIfNotAlreadyThere (name.toString());

    return juce::Result::ok();
}

juce::String CatalogueReports::toJUnit (const std::vector<CatalogueCase>& cases)
{
    const bool withRate = severalRates (cases);
    // std::map sorts the suites by name, so the XML lists them alphabetically, for example "gain"
    // before "thd".
    std::map<juce::String, std::vector<const CatalogueCase*>> suites;

    for (const auto& c : cases)
        suites[c.getSuiteName (withRate)].push_back (&c);

    juce::XmlElement root ("testsuites");
    root.setAttribute ("name", "klanquist-measure");
    int totalFailures = 0, totalErrors = 0, totalSkipped = 0;
    double totalTime = 0.0;

    for (const auto& [name, members] : suites)
    {
        auto* suite = root.createNewChildElement ("testsuite");
        int failures = 0, errors = 0, skipped = 0;
        double time = 0.0;

        for (const auto* c : members)
        {
            auto* testcase = suite->createNewChildElement ("testcase");
            testcase->setAttribute ("name", c->getDisplayName());
            testcase->setAttribute ("classname", c->plugin.id);
            testcase->setAttribute ("time", juce::String (c->seconds, 3));
            time += c->seconds;

            // A JUnit failure marks a check that was not met, and an error marks a case that could
            // not run to its end. An ok case gets neither child element.
            if (c->status == "outside")
            {
                auto* failure = testcase->createNewChildElement ("failure");
                failure->setAttribute ("message", c->message);
                failure->setAttribute ("type", c->status);
                failure->addTextElement (c->message);
                ++failures;
            }
            else if (c->status == "failed" || c->status == "crashed" || c->status == "timedOut")
            {
                auto* error = testcase->createNewChildElement ("error");
                error->setAttribute ("message", c->message);
                error->setAttribute ("type", c->status);
                // The step is appended only when the message does not already mention it.
                error->addTextElement (c->message + (c->step.isNotEmpty() && ! c->message.contains (c->step) ? " (while " + c->step + ")"
                                                                                                             : juce::String()));
                ++errors;
            }
            else if (c->status == "skipped")
            {
                testcase->createNewChildElement ("skipped")->setAttribute ("message", c->message);
                ++skipped;
            }

            // Key figures go to system-out for every case that has any, whatever its status.
            if (const auto figures = c->getKeyFigures(); figures.isNotEmpty())
                testcase->createNewChildElement ("system-out")->addTextElement (figures);
        }

        suite->setAttribute ("name", name);
        suite->setAttribute ("tests", (int) members.size());
        suite->setAttribute ("failures", failures);
        suite->setAttribute ("errors", errors);
        suite->setAttribute ("skipped", skipped);
        suite->setAttribute ("time", juce::String (time, 3));
        totalFailures += failures;
        totalErrors += errors;
        totalSkipped += skipped;
        totalTime += time;
    }

    // The root's totals are the sums of the suites', and "tests" counts all cases.
    root.setAttribute ("tests", (int) cases.size());
    root.setAttribute ("failures", totalFailures);
    root.setAttribute ("errors", totalErrors);
    root.setAttribute ("skipped", totalSkipped);
    root.setAttribute ("time", juce::String (totalTime, 3));
    return root.toString();
}

juce::Result CatalogueReports::writeHtml (const juce::File& folder, const std::vector<CatalogueCase>& cases,
                                          const juce::StringArray& missingBaselines)
{
    // This fails only when the folder neither exists already nor can be made.
    if (! folder.createDirectory())
        return juce::Result::fail ("Could not make the report folder " + folder.getFullPathName());

    // The pictures are copied beside the page, so that the folder can be moved or archived.
    auto copied = cases;
    const auto pictures = folder.getChildFile ("pictures");

    for (auto& c : copied)
    {
        // A case with no picture, or whose picture file is gone, keeps its pictureFile unchanged.
        if (c.pictureFile.isEmpty() || ! juce::File (c.pictureFile).existsAsFile())
            continue;

        pictures.createDirectory();
        const auto target = pictures.getChildFile (juce::File (c.pictureFile).getFileName());

        // When the picture already lies in the report's pictures folder, source and target are one
        // file and nothing is copied. A failed copy stops the report before anything is written.
        if (target != juce::File (c.pictureFile) && ! juce::File (c.pictureFile).copyFileTo (target))
            return juce::Result::fail ("Could not copy " + c.pictureFile + " into " + pictures.getFullPathName());

        // The path becomes relative to the report folder, for both report.json and the page.
        c.pictureFile = "pictures/" + target.getFileName();
    }

    const auto json = toJson (copied, missingBaselines);

    // report.json is written from the copies, so its picture paths match the folder. The caller's
    // cases keep their original paths.
    if (auto written = OutputFile::write (folder.getChildFile ("report.json").getFullPathName(), juce::JSON::toString (json, false) + "\n");
        written.failed())
        return written;

    // The rows are in the page itself: a page opened from the file system may not read files
    // beside it.
    juce::Array<juce::var> rows;

    for (const auto& c : copied)
    {
        auto* row = new juce::DynamicObject();
        row->setProperty ("plugin", c.plugin.name);
        row->setProperty ("id", c.plugin.id);
        row->setProperty ("format", c.plugin.format);
        row->setProperty ("analysis", MeasurementOptions::getAnalysisName (c.analysis));
        row->setProperty ("rate", juce::roundToInt (c.sampleRate));
        row->setProperty ("status", c.status);
        row->setProperty ("figures", c.getKeyFigures());
        // The baseline outcome and its reason join the message column only when there is a reason.
        row->setProperty ("message", c.message + (c.baselineMessage.isNotEmpty() ? " [baseline " + c.baseline + ": " + c.baselineMessage + "]"
                                                                                 : juce::String()));
        // Seconds are rounded to two decimals but kept as a number, so the page sorts that column
        // numerically; rate is a number for the same reason.
        row->setProperty ("seconds", juce::String (c.seconds, 2).getDoubleValue());
        row->setProperty ("picture", c.pictureFile);
        rows.add (juce::var (row));
    }

    // "</" never appears inside the script element.
    const auto data = juce::JSON::toString (rows, true).replace ("</", "<\\/");

    juce::String missingText;

    // Baseline names go into the markup directly, so they are escaped. Row values reach the page
    // through textContent instead.
    for (const auto& name : missingBaselines)
        missingText << "<li>" << escapeHtml (name) << "</li>";

    // The counts line comes from the original cases, whose statuses match the copies. Clicking a
    // column title sorts by it, numbers by value and the rest as text. Clicking the same title
    // again reverses the order.
    const juce::String page = R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>klanquist-measure catalogue</title>
<style>
body { font-family: sans-serif; margin: 1em; }
table { border-collapse: collapse; }
th, td { border: 1px solid #ccc; padding: 3px 6px; text-align: left; vertical-align: top; font-size: 13px; }
th { cursor: pointer; background: #eee; user-select: none; }
tr.ok td.status { background: #d8f0d8; } tr.skipped td.status { background: #eee; }
tr.outside td.status { background: #f8e8b0; }
tr.failed td.status, tr.crashed td.status, tr.timedOut td.status { background: #f4c4c4; }
img { width: 160px; }
</style></head><body>
<h1>Catalogue run</h1>
<p id="counts">)" + countStatuses (cases) + R"(</p>
<p>Click a column title to sort by it. The figures of every case are in <a href="report.json">report.json</a>.</p>)"
        + (missingText.isEmpty() ? juce::String() : "<p>Baselines no case matched:</p><ul>" + missingText + "</ul>") + R"(
<table id="cases"><thead><tr>
<th data-key="plugin">Plug-in</th><th data-key="format">Format</th><th data-key="analysis">Analysis</th><th data-key="rate">Rate</th>
<th data-key="status">Status</th><th data-key="figures">Key figures</th><th data-key="seconds">Time (s)</th><th data-key="message">Message</th>
<th>Picture</th></tr></thead><tbody></tbody></table>
<script>
const rows = )" + data + R"(;
const body = document.querySelector('#cases tbody');
function text(tag, value) { const cell = document.createElement(tag); cell.textContent = value; return cell; }
function draw() {
  body.replaceChildren();
  for (const row of rows) {
    const tr = document.createElement('tr');
    tr.className = row.status;
    const plugin = text('td', row.plugin); plugin.title = row.id; tr.appendChild(plugin);
    tr.appendChild(text('td', row.format)); tr.appendChild(text('td', row.analysis)); tr.appendChild(text('td', row.rate));
    const status = text('td', row.status); status.className = 'status'; tr.appendChild(status);
    tr.appendChild(text('td', row.figures)); tr.appendChild(text('td', row.seconds)); tr.appendChild(text('td', row.message));
    const picture = document.createElement('td');
    if (row.picture) {
      const link = document.createElement('a'); link.href = row.picture;
      const image = document.createElement('img'); image.src = row.picture; image.alt = row.plugin + ' ' + row.analysis;
      link.appendChild(image); picture.appendChild(link);
    }
    tr.appendChild(picture);
    body.appendChild(tr);
  }
}
let sortKey = null, ascending = true;
for (const th of document.querySelectorAll('th[data-key]')) {
  th.addEventListener('click', () => {
    const key = th.dataset.key;
    ascending = key === sortKey ? ! ascending : true;
    sortKey = key;
    rows.sort((a, b) => {
      const x = a[key], y = b[key];
      const order = typeof x === 'number' ? x - y : String(x).localeCompare(String(y));
      return ascending ? order : -order;
    });
    draw();
  });
}
draw();
</script>
<noscript>The table needs JavaScript; report.json holds the same cases.</noscript>
</body></html>
)";

    // index.html is written last, so a failure here leaves report.json and the pictures already in
    // place.
    return OutputFile::write (folder.getChildFile ("index.html").getFullPathName(), page);
}

juce::String CatalogueReports::getSummary (const std::vector<CatalogueCase>& cases, const juce::StringArray& missingBaselines)
{
    const bool withRate = severalRates (cases);
    // The name column is at least 10 and at most 60 characters wide. Longer names are cut to 60
    // below so the other columns stay aligned.
    int nameWidth = 10;

    for (const auto& c : cases)
        nameWidth = juce::jmax (nameWidth, juce::jmin (60, c.getDisplayName().length()));

    juce::String text;
    // The analysis column widens from 15 to 24 when rates are shown, which leaves room for a name
    // like "thd @ 96000 Hz".
    text << juce::String ("Plug-in").paddedRight (' ', nameWidth) << "  " << juce::String ("Analysis").paddedRight (' ', withRate ? 24 : 15)
         << "  " << juce::String ("Status").paddedRight (' ', 8) << "  " << juce::String ("Time").paddedLeft (' ', 7) << "  Figures / message\n";

    for (const auto& c : cases)
    {
        // An ok case shows its key figures and any other case only the first line of its message,
        // so each case stays on one row.
        const auto detail = c.status == "ok" ? c.getKeyFigures() : c.message.upToFirstOccurrenceOf ("\n", false, false);
        text << c.getDisplayName().substring (0, 60).paddedRight (' ', nameWidth) << "  "
             << c.getSuiteName (withRate).paddedRight (' ', withRate ? 24 : 15) << "  " << c.status.paddedRight (' ', 8) << "  "
             << (juce::String (c.seconds, 2) + " s").paddedLeft (' ', 7) << "  " << detail
             << (c.baseline.isNotEmpty() ? " [baseline " + c.baseline + "]" : juce::String()) << "\n";
    }

    // Each baseline no case matched gets its own line after the table, and the count line ends the
    // text.
    for (const auto& name : missingBaselines)
        text << "Missing from this run (a baseline without a case): " << name << "\n";

    text << countStatuses (cases) << "\n";
    return text;
}
