// Put into the Agents dashboard when its document is ready: gives the page's
// dark flag a first value (the desktop's colour-scheme preference, until the
// window sets its own theme's) and restyles the dashboard's two skins while
// the flag is "true". With the flag "false" nothing matches.
(function () {
  var root = document.documentElement;
  if (!root.dataset.ombrixDark)
    root.dataset.ombrixDark = window.matchMedia('(prefers-color-scheme: dark)').matches ? 'true' : 'false';
  var scope = 'html[data-ombrix-dark="true"] body:is([data-skin="paper"], [data-skin="vinyl"])';
  var rules = [
    ['', 'background: transparent !important; color: var(--text-strong);' +
      ' --bg: transparent; --bg-texture: none; --text-strong: #ffffff; --text-mid: #dddddd; --text-dim: #b4b4b4;' +
      ' --card-bg: rgba(255,255,255,.06); --card-border: rgba(255,255,255,.14);' +
      ' --panel-bg: rgba(255,255,255,.06); --panel-border: rgba(255,255,255,.14);' +
      ' --panel-head-bg: rgba(255,255,255,.08); --panel-head-text: #dddddd; --panel-cap: #b4b4b4;' +
      ' --panel-cost: #edbaa5; --nav-btn-bg: rgba(255,255,255,.10); --nav-btn-border: rgba(255,255,255,.16);' +
      ' --toggle-bg: rgba(255,255,255,.08); --toggle-active-bg: rgba(255,255,255,.16); --toggle-text: #b4b4b4;' +
      ' --toggle-active-text: #ffffff; --tooltip-bg: #303044; --tooltip-text: #ffffff;' +
      ' --chip-bg: rgba(143,154,255,.18); --chip-text: #bac2ff; --startend: #edbaa5; --callout-line: #dddddd;'],
    ['.date-nav button', 'background: var(--nav-btn-bg); border-color: var(--nav-btn-border); color: var(--text-strong);'],
    ['.skin-toggle button.active', 'box-shadow: none;'],
    [':is(.legend-row, .brand)', 'color: var(--text-mid);'],
    ['.color-editor', 'background: var(--panel-bg); border-color: var(--panel-border); color: var(--text-strong);'],
    ['.color-editor-header', 'color: var(--text-mid);'],
    ['.color-editor.open .color-editor-header', 'background: var(--panel-head-bg);'],
    ['.color-project', 'background: var(--toggle-bg); color: var(--text-strong); border-color: var(--panel-border);'],
    ['.color-project.active', 'box-shadow: 0 0 0 1px rgba(255,255,255,.24);'],
    ['.share-trigger', 'background: var(--panel-bg); color: var(--text-strong); border-color: var(--panel-border);'],
    ['.share-trigger.is-ready:hover', 'background: rgba(255,255,255,.14);'],
    ['.share-trigger.is-disabled', 'color: var(--text-dim); opacity: .6;'],
    ['.calendar-popover', 'background: var(--tooltip-bg); color: var(--text-strong); border-color: var(--panel-border);'],
    [':is(.calendar-month-nav button, .calendar-day)', 'color: var(--text-strong);'],
    ['.calendar-day:not(.empty)', 'background: rgba(143,154,255,calc(var(--cost-alpha,0) * .26));'],
    ['.calendar-day.selected', 'border-color: rgba(255,255,255,.4);'],
    [':is(.calendar-agents, .calendar-weekdays)', 'color: var(--text-dim);'],
    ['.calendar-day:is(.outside, .empty)', 'color: #858598;']
  ];
  var style = document.createElement('style');
  style.id = 'ombrix-embedded-appearance';
  style.textContent = rules.map(function (rule) {
    return scope + (rule[0] ? ' ' + rule[0] : '') + ' { ' + rule[1] + ' }';
  }).join('\n');
  (document.head || root).appendChild(style);
})();
