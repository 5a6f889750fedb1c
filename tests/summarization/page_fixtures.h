#pragma once

// Pages and caption documents shaped like the ones Kavro meets: a news
// article from a CMS (headings between paragraphs, a figure, a list, a
// quote, a related-links box), a reference page with an infobox table and a
// definition list, a documentation page of nested divs with code, and video
// captions in both of the service's timed-text formats. Each comes with the
// words a reader sees, in order (as a browser shows them, whitespace
// aside): text made of them must keep every word whole and apart.

namespace kavro::test {

struct TextFixture {
    const char* name;
    const char* source;
    const char* words; // separated by whitespace
};

inline constexpr TextFixture kPageFixtures[] = {
    {"news article",
     R"html(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Floating wind comes of age | Energy Desk</title>
<script>window.dataLayer = window.dataLayer || [];</script>
<style>.lede { font-size: 1.2em }</style></head>
<body class="story-page">
<header class="site-header"><nav aria-label="Sections"><a href="/">Home</a><a href="/energy">Energy</a></nav></header>
<main id="main">
<article class="story"><h1 class="headline">Floating wind comes of age</h1><p class="byline">By <a href="/staff/ingrid-solberg">Ingrid Solberg</a> <span class="sep">|</span> <time datetime="2024-03-05">5 March 2024</time></p><p class="lede">A floating wind farm off the coast of Norway has now delivered power to offshore oil platforms for several years.</p><h2>Costs and outlook</h2><p>The levelised cost of energy from the farm is still above that of fixed-bottom turbines, but engineers expect it to fall as the supply chain matures.</p><figure><img src="/img/tampen.jpg" alt="Turbines at sea"><figcaption>Turbines of the Tampen farm in the North Sea.</figcaption></figure><p>Three lessons stand out:</p><ul class="points"><li>Mooring lines matter</li><li>Norwegian yards can build the hulls</li><li>Maintenance at sea is <em>costly</em></li></ul><blockquote><p>We learned more in two winters than in ten years of models.</p></blockquote><h3>What comes next</h3><p>Larger projects are planned off Scotland and California.<br>Their first turbines are due in 2027.</p><aside class="related"><h2>Related</h2><div class="card"><a href="/grids">Offshore grids</a></div><div class="card"><a href="/hydrogen">Hydrogen at sea</a></div></aside></article>
</main>
<footer class="site-footer">Energy Desk</footer>
</body></html>)html",
     "Floating wind comes of age By Ingrid Solberg | 5 March 2024 A floating wind farm off the coast of "
     "Norway "
     "has now delivered power to offshore oil platforms for several years. Costs and outlook The levelised "
     "cost of energy from the farm is still above that of fixed-bottom turbines, but engineers expect it to "
     "fall as the supply chain matures. Turbines of the Tampen farm in the North Sea. Three lessons stand "
     "out: Mooring lines matter Norwegian yards can build the hulls Maintenance at sea is costly We learned "
     "more in two winters than in ten years of models. What comes next Larger projects are planned off "
     "Scotland and California. Their first turbines are due in 2027. Related Offshore grids Hydrogen at sea"},
    {"reference page",
     R"html(<!DOCTYPE html><html><head><title>Tampen wind farm - Encyclopedia</title></head><body>
<div id="mw-navigation"><nav><ul><li><a href="/main">Main page</a></li><li><a href="/random">Random article</a></li></ul></nav></div>
<div id="content" class="mw-body"><h1 id="firstHeading">Tampen wind farm</h1><div id="bodyContent"><table class="infobox"><caption>Tampen wind farm</caption><tbody><tr><th scope="row">Country</th><td>Norway</td></tr><tr><th scope="row">Capacity</th><td>88 MW</td></tr><tr><th scope="row">Turbines</th><td>11</td></tr></tbody></table><p><b>Tampen</b> is a floating offshore wind farm in the North Sea.<sup id="cite_ref-1"><a href="#cite_note-1">[1]</a></sup> It supplies the Snorre and Gullfaks fields.</p><h2><span class="mw-headline" id="History">History</span></h2><p>Construction began in 2020.</p><dl><dt>Operator</dt><dd>Equinor</dd><dt>Depth</dt><dd>260 to 300 metres</dd></dl><div class="reflist"><ol class="references"><li id="cite_note-1"><span class="reference-text">Annual report, 2023.</span></li></ol></div></div></div>
</body></html>)html",
     "Tampen wind farm - Encyclopedia Tampen wind farm Tampen wind farm Country Norway Capacity 88 MW "
     "Turbines "
     "11 Tampen is a floating offshore wind farm in the North Sea.[1] It supplies the Snorre and Gullfaks "
     "fields. History Construction began in 2020. Operator Equinor Depth 260 to 300 metres Annual report, "
     "2023."},
    {"documentation page",
     R"html(<html><head><title>Mooring API</title></head><body><div class="layout"><div class="sidebar"><div class="toc-item">Overview</div><div class="toc-item">Reference</div></div><div class="page"><div class="title">Mooring lines</div><div class="lead">Each line is anchored to the seabed.</div><section><div class="heading">Usage</div><pre><code>line.attach(anchor)
line.tension(120)</code></pre><div class="note"><span class="label">Note:</span> tension is given in kilonewtons.</div></section><section><div class="heading">Limits</div><div>Lines fail above 900<span class="unit">kN</span>.</div></section></div></div></body></html>)html",
     "Mooring API Overview Reference Mooring lines Each line is anchored to the seabed. Usage "
     "line.attach(anchor) line.tension(120) Note: tension is given in kilonewtons. Limits Lines fail above "
     "900kN."},
};

inline constexpr TextFixture kCaptionFixtures[] = {
    {"older format, sentences across cues",
     R"xml(<?xml version="1.0" encoding="utf-8" ?><transcript><text start="0.32" dur="3.6">a floating wind farm off the coast of</text><text start="3.92" dur="3.2">Norway has delivered power for several</text><text start="7.12" dur="2.8">years. Engineers say it&amp;#39;s still</text><text start="9.92" dur="3.1">costly &amp;quot;but we learned a lot&amp;quot;</text><text start="13.02" dur="2.5">&amp;#39;cause two winters taught us</text><text start="15.52" dur="2.9">more than she said &amp;#39;ten years&amp;#39; of models
would</text><text start="18.42" dur="1.2">don &amp;#39;t you think</text></transcript>)xml",
     "a floating wind farm off the coast of Norway has delivered power for several years. Engineers say it's "
     "still costly \"but we learned a lot\" 'cause two winters taught us more than she said 'ten years' of "
     "models would don't you think"},
    {"newer format, one element per word",
     R"xml(<?xml version="1.0" encoding="utf-8" ?><timedtext format="3">
<body>
<p t="320" d="3600" w="1"><s ac="0">mooring</s><s t="240" ac="0"> lines</s><s t="600" ac="0"> matter</s></p>
<p t="2950" d="1570" w="1" a="1">
</p>
<p t="3920" d="3200" w="1"><s ac="0">Norwegian</s><s t="320" ac="0"> yards</s><s t="480" ac="0"> can</s><s t="700" ac="0"> build</s></p>
<p t="7120" d="2800" w="1"><s ac="0">the</s><s t="200" ac="0"> hulls</s></p>
</body>
</timedtext>)xml",
     "mooring lines matter Norwegian yards can build the hulls"},
};

} // namespace kavro::test
