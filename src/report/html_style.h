// The HTML report's style sheet, inlined into every page. Colours are pairs of custom properties
// for the light and the dark scheme; every text colour has a contrast of at least 4.5:1 against
// the backgrounds it stands on, and the bars at least 3:1.
#pragma once

namespace korven {

/// The style sheet: light and dark schemes, a layout for narrow windows, a print layout.
inline constexpr char html_style[] = R"css(:root {
  color-scheme: light dark;
  --bg: #ffffff; --fg: #1b1f24; --muted: #57606a; --surface: #f4f6f8; --line: #d0d7de;
  --head: #eaeef2; --track: #e8ecf0; --cost: #0b5cad; --time: #1a7f37;
}
@media (prefers-color-scheme: dark) {
  :root {
    --bg: #0f1419; --fg: #e6edf3; --muted: #9da7b3; --surface: #171d24; --line: #343c46;
    --head: #1d242c; --track: #1d242c; --cost: #6cb6ff; --time: #56d364;
  }
}
* { box-sizing: border-box; }
html { background: var(--bg); -webkit-text-size-adjust: 100%; text-size-adjust: 100%; }
body {
  margin: 0 auto; max-width: 68rem; padding: 0 1.25rem 2rem; color: var(--fg); background: var(--bg);
  font: 15px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "Noto Sans", "DejaVu Sans", sans-serif;
}
h1 { font-size: 1.6rem; line-height: 1.2; margin: 1rem 0 .25rem; }
h2 { font-size: 1.2rem; margin: 2rem 0 .75rem; padding-bottom: .25rem; border-bottom: 1px solid var(--line); }
section { scroll-margin-top: 3rem; }
.period { color: var(--muted); margin: 0 0 .5rem; }
nav.sections {
  position: sticky; top: 0; z-index: 2; display: flex; flex-wrap: wrap; gap: .15rem 1rem; padding: .4rem 0;
  background: var(--bg); border-bottom: 1px solid var(--line);
}
nav.sections a { color: var(--cost); font-weight: 600; text-decoration: none; }
nav.sections a:hover, nav.sections a:focus { text-decoration: underline; }
footer { color: var(--muted); font-size: .85rem; margin-top: 2rem; scroll-margin-top: 3rem; }
.note { color: var(--muted); font-size: .9rem; }
code { font-size: .9em; }
.totals {
  display: grid; grid-template-columns: repeat(auto-fill, minmax(min(100%, 9.5rem), 1fr)); gap: .5rem; margin: 0;
}
.totals div { background: var(--surface); border: 1px solid var(--line); border-radius: 6px; padding: .5rem .6rem; }
.totals dt { color: var(--muted); font-size: .85rem; }
.totals dd { margin: 0; font-size: 1.1rem; font-weight: 600; font-variant-numeric: tabular-nums; overflow-wrap: anywhere; }
.totals .prefixes { display: block; white-space: normal; font-size: .8rem; font-weight: 400; color: var(--muted); }
.unpriced { color: var(--muted); font-weight: 400; }
.charts { display: grid; grid-template-columns: repeat(auto-fit, minmax(min(100%, 22rem), 1fr)); gap: 1rem 2rem; }
.chart-box { margin: 1rem 0 0; min-width: 0; }
.chart-box figcaption { font-weight: 600; margin-bottom: .25rem; }
.plot { display: grid; grid-template-columns: 4.2rem minmax(0, 1fr); }
svg.axis { display: block; overflow: visible; }
svg.chart { display: block; width: 100%; height: 228px; overflow: visible; }
svg.heat { display: block; width: 100%; height: 162px; overflow: visible; }
.plot text { fill: var(--muted); font-size: 11px; }
.chart .grid { stroke: var(--line); stroke-width: 1; }
.chart .tick { stroke: var(--muted); stroke-width: 1; }
.chart .slot, .hbar .slot, .heat .l0 { fill: var(--track); }
.cost .bar, .cost .cell { fill: var(--cost); }
.online .bar, .online .cell, .ranking.online .hbar .bar, #system-table .hbar .bar { fill: var(--time); }
.ranking.cost .hbar .bar { fill: var(--cost); }
.heat .l0 { fill: var(--track); }
.heat .l1 { fill-opacity: .3; } .heat .l2 { fill-opacity: .55; } .heat .l3 { fill-opacity: .8; }
details { margin: .5rem 0; }
summary { cursor: pointer; font-weight: 600; padding: .2rem 0; }
table { width: 100%; border-collapse: collapse; font-variant-numeric: tabular-nums; margin-top: 1rem; }
details table { margin-top: .25rem; }
caption { text-align: left; color: var(--muted); font-size: .85rem; padding-bottom: .25rem; }
th, td { padding: .3rem .5rem; text-align: left; vertical-align: top; border-bottom: 1px solid var(--line); }
thead th { background: var(--head); font-size: .85rem; vertical-align: bottom; }
tbody th { font-weight: 600; }
tfoot th, tfoot td, tr.others th, tr.others td { font-weight: 600; border-top: 2px solid var(--fg); }
.num { text-align: right; white-space: nowrap; }
.c-name { overflow-wrap: anywhere; }
.c-phone, .c-date, .c-time, .c-when { white-space: nowrap; }
.c-bar { width: 15%; min-width: 5rem; vertical-align: middle; }
.hbar { display: block; width: 100%; height: 12px; }
@media screen and (max-width: 60em) { .systems .num { white-space: normal; } }
.hidden-label {
  position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0 0 0 0); white-space: nowrap;
}
@media screen and (max-width: 40em) {
  body { font-size: 14px; padding: 0 .75rem 1.5rem; }
  h1 { font-size: 1.35rem; }
  .wide-only { display: none; }
  .plot { grid-template-columns: 3.4rem minmax(0, 1fr); }
  .months, .years, .week { font-size: .8rem; }
  .months th, .months td, .years th, .years td, .week th, .week td { padding: .2rem .25rem; }
  .months thead th, .years thead th { white-space: normal; }
  .c-phone, .week .c-when, .week .num, .months .num { white-space: normal; overflow-wrap: anywhere; }
  .stack thead { position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0 0 0 0); }
  .stack, .stack caption, .stack tbody { display: block; }
  .stack tr {
    display: grid; gap: .1rem .75rem; padding: .45rem .6rem; margin-bottom: .5rem;
    border: 1px solid var(--line); border-radius: 6px; background: var(--surface);
  }
  .stack th, .stack td { display: block; padding: 0; border: 0; text-align: left; min-width: 0; white-space: normal; }
  .stack td[data-label]:not(.c-rank)::before { content: attr(data-label) ": "; color: var(--muted); font-weight: 400; }
  .calls tr { grid-template-columns: 1fr 1fr; }
  .calls .c-name { grid-row: 1; grid-column: 1 / 3; font-weight: 600; }
  .calls .c-date { grid-row: 2; grid-column: 1; }
  .calls .c-time { grid-row: 2; grid-column: 2; }
  .calls .c-online { grid-row: 3; grid-column: 1; }
  .calls .c-cost { grid-row: 3; grid-column: 2; }
  .calls .c-phone { grid-row: 4; grid-column: 1 / 3; }
  .systems tr { display: flex; flex-wrap: wrap; align-items: baseline; column-gap: .75rem; }
  .systems .c-rank { order: 1; }
  .systems .c-name { order: 2; flex: 1 1 0; }
  .systems .c-bar { order: 3; flex: 0 0 100%; width: auto; padding: .15rem 0; }
  .systems .c-phone, .systems .c-calls, .systems .c-online, .systems .c-cost, .systems .c-down, .systems .c-up {
    order: 4; font-size: .9rem;
  }
  .systems .c-rank:not(:empty)::before { content: "#"; }
}
@media print {
  :root {
    --bg: #ffffff; --fg: #000000; --muted: #333333; --surface: #ffffff; --line: #999999;
    --head: #eeeeee; --track: #eeeeee; --cost: #0b5cad; --time: #1a7f37;
  }
  body { max-width: none; padding: 0; font-size: 9.5pt; }
  nav.sections, .c-bar, .hbar { display: none; }
  h1 { margin-top: 0; }
  h2 { break-after: avoid; margin-top: 1.2rem; }
  * { hyphens: none; }
  .c-name, .c-phone { overflow-wrap: normal; word-break: normal; }
  th, td { padding: .15rem .35rem; }
  .totals div, .chart-box, tr, summary { break-inside: avoid; }
  .charts { grid-template-columns: 1fr; }
  thead { display: table-header-group; }
  tfoot { display: table-row-group; }
  svg { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  summary { list-style: none; }
}
)css";

}  // namespace korven
