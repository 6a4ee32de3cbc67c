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
  margin: 0 auto; max-width: 68rem; padding: 1rem 1.25rem 2rem; color: var(--fg); background: var(--bg);
  font: 15px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "Noto Sans", "DejaVu Sans", sans-serif;
}
h1 { font-size: 1.6rem; line-height: 1.2; margin: .75rem 0 .25rem; }
h2 { font-size: 1.2rem; margin: 2rem 0 .75rem; padding-bottom: .25rem; border-bottom: 1px solid var(--line); }
.period { color: var(--muted); margin: 0; }
footer { color: var(--muted); font-size: .85rem; margin-top: 2rem; }
.totals {
  display: grid; grid-template-columns: repeat(auto-fill, minmax(min(100%, 8.5rem), 1fr)); gap: .5rem; margin: 0;
}
.totals div { background: var(--surface); border: 1px solid var(--line); border-radius: 6px; padding: .5rem .6rem; }
.totals dt { color: var(--muted); font-size: .85rem; }
.totals dd { margin: 0; font-size: 1.1rem; font-weight: 600; font-variant-numeric: tabular-nums; white-space: nowrap; }
.charts { display: grid; grid-template-columns: repeat(auto-fit, minmax(min(100%, 22rem), 1fr)); gap: 1rem 2rem; }
.chart-box { margin: 0; min-width: 0; }
.chart-box figcaption { font-weight: 600; margin-bottom: .25rem; }
svg.chart { display: block; width: 100%; height: 228px; overflow: visible; }
.chart text { fill: var(--muted); font-size: 11px; }
.chart .tick-label { paint-order: stroke; stroke: var(--bg); stroke-width: 3px; stroke-linejoin: round; }
.chart .grid { stroke: var(--line); stroke-width: 1; }
.chart .slot, .hbar .slot { fill: var(--track); }
#cost-chart .bar { fill: var(--cost); }
#online-chart .bar, .hbar .bar { fill: var(--time); }
table { width: 100%; border-collapse: collapse; font-variant-numeric: tabular-nums; margin-top: 1rem; }
caption { text-align: left; color: var(--muted); font-size: .85rem; padding-bottom: .25rem; }
th, td { padding: .3rem .5rem; text-align: left; vertical-align: top; border-bottom: 1px solid var(--line); }
thead th { background: var(--head); font-size: .85rem; vertical-align: bottom; }
tbody th { font-weight: 600; }
tfoot th, tfoot td { font-weight: 600; border-top: 2px solid var(--fg); }
.num { text-align: right; white-space: nowrap; }
.c-name { overflow-wrap: anywhere; }
.c-phone, .c-date, .c-time { white-space: nowrap; }
.c-bar { width: 15%; min-width: 5rem; vertical-align: middle; }
.hbar { display: block; width: 100%; height: 12px; }
.hidden-label {
  position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0 0 0 0); white-space: nowrap;
}
@media screen and (max-width: 40em) {
  body { font-size: 14px; padding: .5rem .75rem 1.5rem; }
  h1 { font-size: 1.35rem; }
  .wide-only { display: none; }
  .months { font-size: .8rem; }
  .months th, .months td { padding: .2rem .25rem; }
  .months thead th { white-space: normal; }
  .months .c-month { white-space: nowrap; }
  .c-phone { white-space: normal; overflow-wrap: anywhere; }
  .stack thead { position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0 0 0 0); }
  .stack, .stack caption, .stack tbody { display: block; }
  .stack tr {
    display: grid; gap: .1rem .75rem; padding: .45rem .6rem; margin-bottom: .5rem;
    border: 1px solid var(--line); border-radius: 6px; background: var(--surface);
  }
  .stack th, .stack td { display: block; padding: 0; border: 0; text-align: left; min-width: 0; }
  .calls tr { grid-template-columns: auto 1fr auto; }
  .calls .c-name { grid-row: 1; grid-column: 1 / 3; font-weight: 600; }
  .calls .c-cost { grid-row: 1; grid-column: 3; text-align: right; }
  .calls .c-date { grid-row: 2; grid-column: 1; }
  .calls .c-time { grid-row: 2; grid-column: 2; }
  .calls .c-online { grid-row: 2; grid-column: 3; text-align: right; }
  .calls .c-phone { grid-row: 3; grid-column: 1 / 4; color: var(--muted); }
  .systems tr { display: flex; flex-wrap: wrap; align-items: baseline; }
  .systems .c-rank { order: 1; }
  .systems .c-name { order: 2; flex: 1 1 0; }
  .systems .c-online { order: 3; text-align: right; font-weight: 600; }
  .systems .c-bar { order: 4; flex: 0 0 100%; width: auto; padding: .15rem 0; }
  .systems .c-phone, .systems .c-calls, .systems .c-cost, .systems .c-down, .systems .c-up {
    order: 5; font-size: .9rem;
  }
  .systems .c-phone::before, .systems .c-calls::before, .systems .c-cost::before, .systems .c-down::before,
  .systems .c-up::before { content: attr(data-label) ": "; color: var(--muted); }
  .systems .c-rank::before { content: "#"; }
}
@media print {
  :root {
    --bg: #ffffff; --fg: #000000; --muted: #333333; --surface: #ffffff; --line: #999999;
    --head: #eeeeee; --track: #eeeeee; --cost: #0b5cad; --time: #1a7f37;
  }
  body { max-width: none; padding: 0; font-size: 10pt; }
  h2 { break-after: avoid; }
  .totals div, .chart-box, tr { break-inside: avoid; }
  .charts { grid-template-columns: 1fr 1fr; }
  thead { display: table-header-group; }
  svg { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
}
)css";

}  // namespace korven
