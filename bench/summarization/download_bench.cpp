// How fast the downloaders turn a page into text:
//   - the text of a 1 MB web page, against a bare libxml2 parse of the same
//     bytes (goal: at most twice the parse);
//   - the text of a 100-page PDF, in pages per second;
//   - how fast a caption document that is an entity bomb (a billion "lol"s
//     if expanded) is refused.

#include "pdf_fixture.h"
#include "storage/ratio_reporter.h"
#include "summarization/html_text_extractor.h"
#include "summarization/pdf_text_extractor.h"
#include "summarization/timed_text_parser.h"

#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>

#include <QGuiApplication>

namespace {

using namespace kavro;

// A news page of about 1 MB: navigation, scripts, styles, then an article of
// paragraphs with links, emphasis, lists and a table, then a footer.
const QByteArray& page() {
    static const QByteArray bytes = [] {
        QByteArray html =
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>A long article</title>"
            "<style>body { font: 16px sans-serif } .x { color: red }</style>"
            "<script>window.analytics = { queue: [] };</script></head><body>"
            "<nav><ul><li><a href=\"/\">Home</a></li><li><a href=\"/world\">World</a></li></ul></nav>"
            "<div class=\"layout\"><article><h1>The headline of the article</h1>";
        int paragraph = 0;
        while (html.size() < 1024 * 1024) {
            html +=
                "<p>Paragraph " + QByteArray::number(++paragraph) +
                " tells how the caf\xc3\xa9 on the corner &amp; its owners <a href=\"/p\">kept going</a> "
                "through a <em>long</em> winter, with <b>figures</b>, quotes and the odd&nbsp;aside.</p>\n";
            if (paragraph % 10 == 0)
                html += "<ul><li>first point</li><li>second point</li></ul><table><tr><td>1</td><td>2</td>"
                        "</tr></table><script>track(" +
                        QByteArray::number(paragraph) + ");</script>\n";
        }
        html += "</article></div><footer>Footer text</footer></body></html>";
        return html;
    }();
    return bytes;
}

const QByteArray& hundredPagePDF() {
    static const QByteArray bytes = [] {
        QList<QStringList> pages;
        for (int index = 0; index < 100; ++index) {
            QStringList lines;
            for (int line = 0; line < 40; ++line)
                lines << QStringLiteral("Page %1, line %2: revenue, costs and the outlook for the year.")
                             .arg(index + 1)
                             .arg(line + 1);
            pages << lines;
        }
        return test::makePDF(QStringLiteral("Annual Report"), pages);
    }();
    return bytes;
}

void BM_BareLibxml2Parse(benchmark::State& state) {
    const QByteArray& html = page();
    for (auto _ : state) {
        htmlDocPtr document = htmlReadMemory(html.constData(), static_cast<int>(html.size()), "", nullptr,
                                             HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR |
                                                 HTML_PARSE_NOWARNING | HTML_PARSE_COMPACT);
        benchmark::DoNotOptimize(document);
        xmlFreeDoc(document);
    }
    state.SetBytesProcessed(state.iterations() * html.size());
}
BENCHMARK(BM_BareLibxml2Parse)->Unit(benchmark::kMillisecond);

void BM_HTMLTextExtraction(benchmark::State& state) {
    const QByteArray& html = page();
    for (auto _ : state) {
        const HTMLTextExtractor::Page extracted = HTMLTextExtractor::extract(html);
        benchmark::DoNotOptimize(extracted.text.size());
    }
    state.SetBytesProcessed(state.iterations() * html.size());
}
BENCHMARK(BM_HTMLTextExtraction)->Unit(benchmark::kMillisecond);

void BM_PDFText100Pages(benchmark::State& state) {
    const QByteArray& pdf = hundredPagePDF();
    for (auto _ : state) {
        const QString text = PDFTextExtractor::extract(pdf);
        benchmark::DoNotOptimize(text.size());
    }
    state.SetItemsProcessed(state.iterations() * 100);
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 100, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PDFText100Pages)->Unit(benchmark::kMillisecond);

const QByteArray& entityBomb() {
    static const QByteArray bytes = [] {
        QByteArray bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol0 \"lol\">\n";
        for (int i = 1; i < 10; ++i) {
            bomb += QByteArray("<!ENTITY lol") + QByteArray::number(i) + " \"";
            for (int j = 0; j < 10; ++j)
                bomb += "&lol" + QByteArray::number(i - 1) + ";";
            bomb += "\">\n";
        }
        bomb += "]>\n<transcript><text>&lol9;</text></transcript>";
        return bomb;
    }();
    return bytes;
}

void BM_CaptionEntityBombRefused(benchmark::State& state) {
    const QByteArray& bomb = entityBomb();
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(TimedTextParser::parse(bomb).size());
            state.SkipWithError("the entity bomb was parsed");
            break;
        } catch (const std::exception&) {
        }
    }
}
BENCHMARK(BM_CaptionEntityBombRefused)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    (void)page();
    (void)hundredPagePDF();
    bench::RatioReporter reporter({
        {"page text / bare libxml2 parse (1 MB page)", "BM_HTMLTextExtraction", "BM_BareLibxml2Parse", 2.0},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
