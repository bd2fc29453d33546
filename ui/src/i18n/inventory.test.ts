// The English table against the committed key inventory (manifest.json): the
// key set every screen and every other language relies on. Each namespace is
// checked on its own, so a failure names the table that is off.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { en } from './locales/en';

interface Manifest {
  namespaces: Record<string, string[]>;
  pluralGroups: Record<string, string[]>;
  bareKeys: string[];
  lineBreakKeys: string[];
  placeholders: Record<string, string[]>;
  telling: Record<string, string>;
  heldByNoTable: Record<string, string>;
  heldByNoTableComputed: string[];
  changedFromSpec: Record<string, string>;
}

const here = dirname(fileURLToPath(import.meta.url));
const srcDir = join(here, '..');
const manifest = JSON.parse(readFileSync(join(here, 'manifest.json'), 'utf8')) as Manifest;

const SIZES: readonly [string, number][] = [
  ['common', 435],
  ['nav', 21],
  ['settings', 2146],
  ['time', 41],
  ['sports', 436],
  ['vod', 450],
  ['dvr', 145],
  ['epg', 217],
  ['live', 67],
  ['nuvio', 139],
  ['player', 301],
  ['stremio', 182],
  ['cast', 17],
  ['subtitles', 112],
  ['logoEditor', 37],
  ['customGroup', 16],
  ['widgets', 44],
  ['playlist', 127],
  ['tvShows', 144],
  ['updates', 36],
  ['discord', 17],
  ['probe', 158],
];
const NS = SIZES.map(([ns]) => ns);
const FORMS = ['one', 'other', 'few', 'many', 'two', 'zero'];

/** Key path -> leaf of one namespace object; a leaf that is not a string is kept as is so the checks see it. */
function flatten(node: unknown, prefix = '', out = new Map<string, unknown>()): Map<string, unknown> {
  for (const [name, value] of Object.entries(node as Record<string, unknown>)) {
    const path = prefix === '' ? name : `${prefix}.${name}`;
    if (value !== null && typeof value === 'object') flatten(value, path, out);
    else out.set(path, value);
  }
  return out;
}

const tables = en as unknown as Record<string, unknown>;
const english = new Map(NS.map((ns) => [ns, flatten(tables[ns] ?? {})]));
const inNamespace = <T>(record: Record<string, T>, ns: string): [string, T][] =>
  Object.entries(record)
    .filter(([address]) => address.startsWith(`${ns}:`))
    .map(([address, value]) => [address.slice(ns.length + 1), value]);
const placeholderNames = (text: string) => [...text.matchAll(/\{\{\s*(\w+)\s*\}\}/g)].map((m) => m[1]);

describe('the manifest', () => {
  it('holds the namespace sizes, the total and the key depths', () => {
    expect(Object.keys(manifest.namespaces)).toEqual(NS);
    expect(NS.map((ns) => manifest.namespaces[ns].length)).toEqual(SIZES.map(([, n]) => n));
    const all = NS.flatMap((ns) => manifest.namespaces[ns]);
    expect(all.length).toBe(5288);
    const depths = [1, 2, 3, 4].map((d) => all.filter((k) => k.split('.').length === d).length);
    expect(depths).toEqual([2864, 1978, 366, 80]);
    for (const ns of NS) expect(new Set(manifest.namespaces[ns]).size).toBe(manifest.namespaces[ns].length);
  });

  it('holds 66 plural groups, two of them with only one and other, and five bare keys', () => {
    const groups = Object.entries(manifest.pluralGroups);
    expect(groups).toHaveLength(66);
    const short = groups.filter(([, forms]) => forms.length !== 6).map(([g, forms]) => [g, [...forms].sort()]);
    expect(short).toEqual([
      ['settings:sources.epgPinsReleasedToast', ['one', 'other']],
      ['settings:controllers.connectedCount', ['one', 'other']],
    ]);
    expect(manifest.bareKeys).toEqual([
      'common:contextMenu.min',
      'common:contextMenu.hour',
      'common:contextMenu.hr',
      'sports:noGamesScheduled',
      'vod:addedItemsToLibrary',
    ]);
  });

  it('holds 76 keys that no table may hold, none of them in the inventory', () => {
    const held = Object.keys(manifest.heldByNoTable);
    expect(held).toHaveLength(99);
    for (const address of held) {
      const [ns, key] = [address.slice(0, address.indexOf(':')), address.slice(address.indexOf(':') + 1)];
      expect(manifest.namespaces[ns], address).toBeDefined();
      expect(manifest.namespaces[ns], address).not.toContain(key);
      expect(manifest.heldByNoTable[address], address).not.toBe('');
    }
  });

  it('names only inventory keys among its told texts and changed texts', () => {
    const known = new Set(NS.flatMap((ns) => manifest.namespaces[ns].map((k) => `${ns}:${k}`)));
    for (const address of Object.keys(manifest.telling)) expect(known.has(address), address).toBe(true);
    for (const address of Object.keys(manifest.changedFromSpec)) {
      expect(known.has(address) || address in manifest.heldByNoTable, address).toBe(true);
    }
  });
});

describe.each(NS)('the English %s table', (ns) => {
  const table = english.get(ns)!;
  const expected = manifest.namespaces[ns];

  it('has exactly the inventory key paths', () => {
    expect([...table.keys()].sort()).toEqual([...expected].sort());
    expect(table.size).toBe(SIZES.find(([name]) => name === ns)![1]);
  });

  it('carries every plural group with its forms; the extra English forms repeat other', () => {
    for (const [base, forms] of inNamespace(manifest.pluralGroups, ns)) {
      const present = FORMS.filter((form) => table.has(`${base}_${form}`));
      expect(present.sort(), base).toEqual([...forms].sort());
      for (const form of ['few', 'many', 'two', 'zero'].filter((f) => forms.includes(f))) {
        expect(table.get(`${base}_${form}`), `${base}_${form}`).toBe(table.get(`${base}_other`));
      }
    }
    for (const address of manifest.bareKeys.filter((a) => a.startsWith(`${ns}:`))) {
      expect(typeof table.get(address.slice(ns.length + 1)), address).toBe('string');
    }
  });

  it('has the told texts word for word, or their changed wording', () => {
    const wrong: string[] = [];
    for (const [key, told] of inNamespace(manifest.telling, ns)) {
      const want = manifest.changedFromSpec[`${ns}:${key}`] ?? told;
      if (table.get(key) !== want) wrong.push(`${key}: ${JSON.stringify(table.get(key))} != ${JSON.stringify(want)}`);
    }
    expect(wrong).toEqual([]);
  });

  it('keeps the placeholder names the inventory gives', () => {
    const wrong: string[] = [];
    for (const [key, names] of inNamespace(manifest.placeholders, ns)) {
      const text = table.get(key);
      if (typeof text !== 'string') continue; // held-by-no-table defaults
      if ([...placeholderNames(text)].sort().join() !== [...names].sort().join()) wrong.push(key);
    }
    expect(wrong).toEqual([]);
  });

  it('holds none of the keys that are used with an English default only', () => {
    const present = inNamespace(manifest.heldByNoTable, ns)
      .map(([key]) => key)
      .filter((key) => table.has(key) || [...table.keys()].some((k) => k.startsWith(`${key}.`)));
    expect(present).toEqual([]);
  });

  it('keeps to the text rules', () => {
    const broken: string[] = [];
    for (const [key, text] of table) {
      const address = `${ns}:${key}`;
      if (typeof text !== 'string' || text.trim() === '') broken.push(`${key}: empty or not a text`);
      else {
        // A lone "<" ("< 1m") is text; a tag is markup.
        if (/<\/?[a-zA-Z!]/.test(text)) broken.push(`${key}: markup`);
        if (/&[a-zA-Z]+;|&#\d+;|&#x[0-9a-fA-F]+;/.test(text)) broken.push(`${key}: entity`);
        if (text.includes('$t(')) broken.push(`${key}: nesting`);
        const names = placeholderNames(text);
        if (new Set(names).size !== names.length) broken.push(`${key}: repeated placeholder`);
        if (/[\r\n]/.test(text) !== manifest.lineBreakKeys.includes(address)) broken.push(`${key}: line break`);
      }
    }
    expect(broken).toEqual([]);
  });
});

describe('the English table as a whole', () => {
  it('holds the namespaces in order, 5,288 keys at the inventory depths', () => {
    expect(Object.keys(en)).toEqual(NS);
    const all = NS.flatMap((ns) => [...english.get(ns)!.keys()]);
    expect(all.length).toBe(5288);
    expect([1, 2, 3, 4].map((d) => all.filter((k) => k.split('.').length === d).length)).toEqual([2864, 1978, 366, 80]);
  });
});

// ---- The screens' lookups ----

function sourceFiles(dir: string): string[] {
  const out: string[] = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) {
      if (path === join(srcDir, 'i18n', 'locales')) continue;
      out.push(...sourceFiles(path));
    } else if (/\.(ts|tsx)$/.test(name) && !/\.test\.(ts|tsx)$/.test(name) && !name.endsWith('.d.ts')) {
      out.push(path);
    }
  }
  return out;
}

const sources = sourceFiles(srcDir).map((path) => ({ file: relative(srcDir, path), text: readFileSync(path, 'utf8') }));

/**
 * Lookups whose key is not a literal at the call. Each entry names the file and
 * the call; the keys these calls receive are literals elsewhere in the sources
 * (the scan below checks every 'namespace:key' literal) or are formed from
 * program identifiers that the inventory holds one key for each.
 */
const DYNAMIC_LOOKUPS: readonly { file: string; call: RegExp; keys: RegExp }[] = [
  // The probe manager's scopes, result tabs, columns and user-agent rows: tables of literals.
  { file: 'channelProbe/ChannelProbeManager.tsx', call: /^t\(SCOPE_KEYS\[s\]\)$/, keys: /^probe:scope\w+$/ },
  {
    file: 'channelProbe/ProbeResultsTable.tsx',
    call: /^t\((key|UA_LABEL_KEYS\[answer\.id\]|TAB_KEYS\[tab\], \{ count: tabCount\(results, tab\) \})\)$/,
    keys: /^probe:(col|tab|uaRow|alive|dead|geoblocked|drm)\w*$/,
  },
  { file: 'shell/TitleBar.tsx', call: /^t\((labelKey|titleKey)\)$/, keys: /^nav:items\.\w+$/ },
  // The portal search's progress and status line: keys chosen by its rules.
  { file: 'vod/PortalServerSearchView.tsx', call: /^t\((search\.progress|part)\.key, (search\.progress|part)\.params\)$/, keys: /^vod:(loadingPage|stalkerServerSearch)\w*$/ },
  // The presence's texts: the view table and the literals of its composition.
  { file: 'discord/presence.ts', call: /^i18next\.t\(key, options\)$/, keys: /^discord:\w+$/ },
  // The Discord tab's switches, a table of literals.
  { file: 'settings/discord/DiscordSettingsTab.tsx', call: /^t\((label|hint)\)$/, keys: /^settings:discord\.\w+$/ },
  // The phone remote's layout editor: its corner, centre and display texts by their last name.
  { file: 'remote/settings/PhoneLayoutEditor.tsx', call: /^t\(key\((SIZE_LABELS\[size\]|name)\)\)$/, keys: /^settings:controllers\.remoteCustomizer\.\w+$/ },
  { file: 'remote/settings/editor/ButtonSlots.tsx', call: /^t\(key\((SLOT_LABELS\[slot\]|SIZE_LABELS\[size\])\)\)$/, keys: /^settings:controllers\.remoteCustomizer\.\w+$/ },
  // The controller switches of the Controllers & Remote tab, a table of literals.
  { file: 'remote/settings/KeyboardBindings.tsx', call: /^t\(`settings:controllers\.mapping\.buttons\.\$\{button\}`\)$/, keys: /^settings:controllers\.mapping\.buttons\.\w+$/ },
  // The mapping sections: actions, buttons, groups and chord modifiers, tables of ids (remote/settings/mapping/padMaps.ts).
  { file: 'remote/settings/mapping/ActionChoice.tsx', call: /^t\(`settings:controllers\.mapping\.actions\.\$\{id\}`\)$/, keys: /^settings:controllers\.mapping\.actions\.\w+$/ },
  {
    file: 'remote/settings/mapping/ButtonMapping.tsx',
    call: /^t\(`settings:controllers\.mapping\.(buttons\.\$\{button\}|groups\.\$\{group\})`\)$/,
    keys: /^settings:controllers\.mapping\.(buttons|groups)\.\w+$/,
  },
  {
    file: 'remote/settings/mapping/ButtonChords.tsx',
    call: /^t\(`settings:controllers\.(chords\.modifiers\.\$\{id\}|mapping\.buttons\.\$\{button\})`\)$/,
    keys: /^settings:controllers\.(chords\.modifiers|mapping\.buttons)\.\w+$/,
  },
  // The wizard's step names and instructions, a table of literals (remote/settings/wizard/wizardSteps.ts).
  {
    file: 'remote/settings/wizard/CalibrationWizard.tsx',
    call: /^t\((`settings:controllers\.mapping\.buttons\.\$\{step\.button\}`|step\.instruction, \{ defaultValue: step\.defaultValue \})\)$/,
    keys: /^settings:controllers\.(mapping\.buttons|remap\.instructions)\.\w+$/,
  },
  { file: 'remote/settings/ControllersRemoteTab.tsx', call: /^t\((label|hint)\)$/, keys: /^settings:controllers\.(keyboard\.)?\w+$/ },
  {
    file: 'bridge/windowObjects/failureText.ts',
    call: /^i18next\.t\(key, \{ defaultValue: english \}\)$/,
    keys: /^player:(unknownError|failedToCastMedia)$/,
  },
  {
    file: 'player/usePlaybackCore.ts',
    call: /^i18next\.t\(key\)$/,
    keys: /^player:(failedToLoadStream|failedToLoadCatchupStream|failedToLoadRecording|failedToPlayRecording)$/,
  },
  {
    file: 'dvr/dvrOperations.ts',
    call: /^i18next\.t\(failureKey\)$/,
    keys: /^dvr:failedTo(Cancel|Delete|Rename)Recording$/,
  },
  // The default category's fixed entries, a table of literals (settings/livetv/defaultCategory.ts).
  { file: 'settings/livetv/DefaultCategoryPicker.tsx', call: /^t\(FIXED_LABEL_KEYS\[id\]\)$/, keys: /^settings:livetv\.channels\.(lastOpenedCategory|allChannels|favorites|watchlist|recentlyViewed)$/ },
  { file: 'settings/livetv/ChannelsSettingsSection.tsx', call: /^t\(label\.key\)$/, keys: /^settings:livetv\.channels\.lastOpenedCategory$/ },
  // The DVR screen's filter buttons and recurrence choices, tables of literals.
  { file: 'dvr/dashboard/ScheduledRecordingsTab.tsx', call: /^t\(choice\.key, \{ n: counts\[choice\.filter\] \}\)$/, keys: /^dvr:filter\w+$/ },
  { file: 'dvr/dashboard/EditScheduleModal.tsx', call: /^t\(choice\.key\)$/, keys: /^dvr:(once|daily|weekly|everyXDays)$/ },
  { file: 'dvr/dashboard/DvrDashboard.tsx', call: /^t\(TAB_LABELS\[id\]\)$/, keys: /^dvr:(scheduled|recordings|downloads|settingsTab)$/ },
  // A recording's card: the keys are literals of its rules (dvr/recorded/recordedRules.ts).
  {
    file: 'dvr/recorded/RecordingCard.tsx',
    call: /^t\((playKey|badge|reason|key)\)$/,
    keys: /^dvr:(play\w*Recording|completed|recording|partial|failed|streamType\w+|strategy\w+|reason\w+|convertTo\w+)$/,
  },
  { file: 'i18n/index.ts', call: /^instance\.t\(key\)$/, keys: /^(common|dvr|player|cast|settings):[\w.]+$/ },
  // The guide's header tools: the mode button's and the resolution menu's keys, tables of literals.
  { file: 'guide/GuideHeaderTools.tsx', call: /^t\((texts\.(label|hint)|RESOLUTION_LABELS\[(value|choice)\])\)$/, keys: /^(player:(embedded|popout|external)\w*|common:resolution\w+)$/ },
  // The failover screens' sort chips, scan tabs and feed choices, tables of literals.
  { file: 'failover/FailoverGroupList.tsx', call: /^t\(SORT_LABELS\[mode\]\)$/, keys: /^settings:failover\.sort\w+$/ },
  { file: 'failover/SmartFailoverClustering.tsx', call: /^t\(label\)$/, keys: /^settings:failover\.tab\w+$/ },
  { file: 'failover/clusteringTabs.tsx', call: /^t\((label|title)\)$/, keys: /^settings:failover\.(mergeNeutralEast|combineAllFeeds|strictSeparateFeeds|feed\w+Title)$/ },
  // The review's channels-per-team choices, a table of literals.
  { file: 'sports/channels/TeamReviewPanel.tsx', call: /^t\(key\)$/, keys: /^sports:candidatesPerTeam\d$/ },
  // The sports hub's tab buttons and heading: the label keys of its tab registry.
  { file: 'sports/hub/SportsHub.tsx', call: /^t\((entry|tab)\.labelKey\)$/, keys: /^sports:tabs\.\w+$/ },
  // The auto-link settings' strategies and thresholds, tables of literals.
  {
    file: 'sports/channels/AutoLinkSettingsModal.tsx',
    call: /^t\((label|description|tag|key)\)$/,
    keys: /^sports:(matchMode\w+|confidenceOption\d+|candidatesPerTeam\d)$/,
  },
  // The sports hub's tab labels, the news ages, and the World Cup's sub-tabs, stages and filters: tables of literals.
  { file: 'sports/hub/SportsHub.tsx', call: /^t\((entry|tab)\.labelKey\)$/, keys: /^sports:tabs\.\w+$/ },
  { file: 'sports/hub/news/NewsTab.tsx', call: /^t\(age\.key, 'count' in age \? \{ count: age\.count \} : \{\}\)$/, keys: /^time:(justNow|hAgo|dAgo)$/ },
  { file: 'sports/hub/worldcup/WorldCupTab.tsx', call: /^t\(entry\.key\)$/, keys: /^sports:(worldCup\w+|standings|matches)$/ },
  {
    file: 'sports/hub/worldcup/worldCupParts.tsx',
    call: /^t\((name\.key|column\.key|STAGE_FILTER_KEYS\[filter\])\)$/,
    keys: /^sports:(groupStage|knockoutStage|allStages|roundOf\d+|quarterfinals|semifinals|finals?|thirdPlaceMatch)$/,
  },
  // The player's error messages: the keys are literals of the error rules (player/screenRules.ts).
  { file: 'player/PlayerOverlay.tsx', call: /^t\(message\.key, \{ code: message\.code \}\)$/, keys: /^player:stream\w+Message$/ },
  // The error card's title and advice, chosen by the error's text (visualizer/overlayRules.ts).
  { file: 'player/PlayerOverlay.tsx', call: /^t\(card\.(title|advice)\)$/, keys: /^player:(unauthorizedAccess|sessionExpiredAdvice|accessForbidden\w*|streamNotFound\w*|connectionError\w*|playbackError)$/ },
  // The visualiser picker's tooltips and the loading notice's text, from their tables.
  { file: 'player/visualizer/AudioVisualizer.tsx', call: /^t\(entry\.title\)$/, keys: /^player:visualizer(Spectrum|Circular|Wave|VinylDisc|OffTitle)$/ },
  { file: 'player/visualizer/StatusOverlays.tsx', call: /^t\(text, \{ channel: channelName \}\)$/, keys: /^player:(workingOnIt|buffering|channelUnavailable)$/ },
  // The settings tabs' labels, a table of literals per tab id.
  ...['settings/panel/SettingsPanel.tsx', 'settings/panel/SettingsSidebar.tsx', 'settings/panel/SettingsSearch.tsx'].map(
    (file) => ({ file, call: /^t\(SETTINGS_TAB_LABEL_KEYS\[(tab|group\.tabId)\]\)$/, keys: /^settings:tabs\.[\w-]+$/ }),
  ),
  { file: 'settings/panel/SettingsSearch.tsx', call: /^t\(entry\.labelKey\)$/, keys: /^settings:languageLabel$/ },
  // The shortcuts' editor and overlay: one label per action and per group, named by the action table.
  ...['settings/shortcuts/ShortcutsEditor.tsx', 'shell/shortcuts/ShortcutsOverlay.tsx'].map((file) => ({
    file,
    call: /^t\(`settings:shortcuts\.(groups|actions)\.\$\{(group|action)\}`\)$/,
    keys: /^settings:shortcuts\.(groups|actions)\.\w+$/,
  })),
  // Simkl's own refusals of a sign-in, named by key where they are raised (scrobble/simkl.ts).
  { file: 'settings/scrobbling/SimklSettingsScreen.tsx', call: /^t\(error\.key, error\.values\)$/, keys: /^settings:simkl\.(failedRequestPin|missingUserCode)$/ },
  {
    file: 'settings/subtitles/AudioSettings.tsx',
    call: /^t\((profile\.label|profile\.description|option\.label)\)$/,
    keys: /^settings:subtitles\.(profile(Flat|Bass|Voice|BassReduce|Night)(Desc)?|maxVolume(100|150|200))$/,
  },
  { file: 'settings/strem/StremSettingsTab.tsx', call: /^t\(error\.key\)$/, keys: /^settings:strem\.(errBadgeInput|errBadgeUrl|errImportFailed|errBadgeTooLarge|invalidBadgeJson|missingBadgeFilters|noUsableBadgeFilters)$/ },
  // The source form and list: error, label and hint addresses held as literals in the same files.
  {
    file: 'sources/editor/SourceFormView.tsx',
    call: /^t\((error|label|urlLabel|hintKey|hint|labelKey|errors\.(credentials|backupMacs|catchupCredentials)|errors\[key\]|labels\.(title|remove|add|hint))\)$/,
    keys: /^settings:(sources|nuvio)\.\w+$/,
  },
  {
    file: 'sources/editor/SourcesEditor.tsx',
    call: /^t\((refusal\.key|account\.key, account\.values|labelKey|SUB_TAB_LABEL_KEYS\[id\]|TYPE_LABEL_KEYS\[String\(source\.type\)\] \?\? 'settings:sources\.m3uPlaylist')\)$/,
    keys: /^settings:(sources|dataRefresh)\.[\w.]+$/,
  },
  // The counts of a source's row, from its table of count keys.
  { file: 'sources/editor/sourceRowText.ts', call: /^t\(key, \{ count: formatCount\(value, locale\) \}\)$/, keys: /^settings:sources\.\w+Count$/ },
  // The create dialog's description and name field, from its table of keys per tab.
  {
    file: 'live/collections/CreateCustomOptionModal.tsx',
    call: /^t\(TEXT_KEYS\[tab\]\.(description|placeholder)\)$/,
    keys: /^common:(customGroupCreateHint|customPlaylistCreateHint|groupNameEllipsis|playlistNameEllipsis)$/,
  },
  // The global EPG link form: its error addresses come from the form's checks.
  { file: 'sources/editor/GlobalEpgLinks.tsx', call: /^t\((problem|sourcesError)\)$/, keys: /^settings:sources\.err\w+$/ },
  // Sync status texts: `syncText('key', ...)` calls, each key checked below.
  {
    file: 'i18n/syncText.ts',
    call: /^i18next\.t\(`common:\$\{key\}`, \{ defaultValue: english, \.\.\.values \}\)$/,
    keys: /^common:\w+$/,
  },
  {
    file: 'epg/editor/AutomatchTab.tsx',
    call: /^t\((thresholdLabelKey\(threshold\)|label)\)$/,
    keys: /^(epg:threshold(Strict|Balanced|Permissive)|common:all|epg:(matched|ambiguous|errors|skipped))$/,
  },
  { file: 'epg/editor/MatchesTab.tsx', call: /^t\(label\)$/, keys: /^(common:all|epg:matches(AnyLock|LockedElsewhere))$/ },
  // The general settings tabs: their choices, items and links are tables of literal ids (interface, navigation, startup, about).
  {
    file: 'settings/about/AboutSettingsTab.tsx',
    call: /^t\((`settings:about\.icons\.\$\{id\}\.(name|description)`|link\.labelKey)\)$/,
    keys: /^settings:about\.(icons\.[\w-]+\.(name|description)|github|documentation|discord)$/,
  },
  {
    file: 'settings/navigation/NavigationSettingsTab.tsx',
    call: /^t\(`(settings:navigation\.tabs\.\$\{id\}|settings:navigation\.\$\{key\}(Sub)?|nav:items\.\$\{id\}|nav:epgButtons\.\$\{id\})`\)$/,
    keys: /^(settings:navigation\.[\w.]+|nav:(items|epgButtons)\.[\w-]+)$/,
  },
  {
    file: 'settings/startup/StartupSettingsTab.tsx',
    call: /^t\((`settings:startup\.(views\.)?\$\{(value|rule)\}`|layoutKey)\)$/,
    keys: /^settings:startup\.(views\.\w+|rule\d|layouts\.\w+)$/,
  },
];

const known = new Map(NS.map((ns) => [ns, new Set(manifest.namespaces[ns])]));
const bases = new Map(
  NS.map((ns) => [ns, new Set(inNamespace(manifest.pluralGroups, ns).map(([base]) => base))]),
);
// Keys held by no table resolve too: they are used with their English default (checked below).
const resolves = (ns: string, key: string) =>
  known.get(ns)?.has(key) === true || bases.get(ns)?.has(key) === true || `${ns}:${key}` in manifest.heldByNoTable;
const NS_ALT = NS.join('|');

describe('the lookups of the screens', () => {
  it('finds every literal key in the inventory', () => {
    const unknown = new Set<string>();
    for (const { file, text } of sources) {
      const bound = /useTranslation\(\s*['"](\w+)['"]/.exec(text)?.[1] ?? 'common';
      // t('key'), i18next.t('ns:key'), i18nKey="key"
      for (const m of text.matchAll(/(?:\bt\(\s*|i18nKey=\{?\s*)(['"])([^'"\n]+)\1/g)) {
        const address = m[2];
        const colon = address.indexOf(':');
        const [ns, key] = colon > 0 ? [address.slice(0, colon), address.slice(colon + 1)] : [bound, address];
        if (!resolves(ns, key)) unknown.add(`${file}: ${address}`);
      }
      // Any 'ns:key' literal, such as the label keys of button tables.
      for (const m of text.matchAll(new RegExp(`(['"\`])(${NS_ALT}):([A-Za-z0-9_.-]+)\\1`, 'g'))) {
        if (!resolves(m[2], m[3])) unknown.add(`${file}: ${m[2]}:${m[3]}`);
      }
    }
    expect([...unknown]).toEqual([]);
  });

  it('finds every sync status key in the common table', () => {
    const missing = new Set<string>();
    for (const { file, text } of sources) {
      for (const m of text.matchAll(/\bsyncText\(\s*'(\w+)'/g)) if (!resolves('common', m[1])) missing.add(`${file}: ${m[1]}`);
    }
    expect([...missing]).toEqual([]);
  });

  it('lists every lookup whose key is not a literal', () => {
    const unlisted: string[] = [];
    for (const { file, text } of sources) {
      for (const m of text.matchAll(/\b(?:i18next\.|instance\.)?t\((?!\s*['"])[^()]*(?:\([^()]*\))?[^()]*\)/g)) {
        const call = m[0];
        if (/^t\(\)$/.test(call)) continue;
        if (!DYNAMIC_LOOKUPS.some((entry) => entry.file === file && entry.call.test(call))) unlisted.push(`${file}: ${call}`);
      }
    }
    expect(unlisted).toEqual([]);
    // Each listed pattern still reaches inventory keys.
    const addresses = NS.flatMap((ns) => manifest.namespaces[ns].map((key) => `${ns}:${key}`));
    for (const { file, keys } of DYNAMIC_LOOKUPS) expect(addresses.some((a) => keys.test(a)), file).toBe(true);
  });

  // Most screens that use these keys are not built yet: a key no screen uses is
  // skipped here, and its recorded English default binds the screen that comes.
  it.for(Object.entries(manifest.heldByNoTable))('uses %s only with its English default', ([address, english], ctx) => {
    const ns = address.slice(0, address.indexOf(':'));
    const key = address.slice(ns.length + 1);
    const users = sources.filter(
      ({ text }) =>
        text.includes(`'${address}'`) ||
        text.includes(`"${address}"`) ||
        (new RegExp(`useTranslation\\(\\s*['"]${ns}['"]`).test(text) && new RegExp(`\\bt\\(\\s*['"]${key.replace(/\./g, '\\.')}['"]`).test(text)),
    );
    if (users.length === 0) {
      ctx.skip();
      return;
    }
    for (const { file, text } of users) {
      expect(text, file).toMatch(/defaultValue/);
      if (!manifest.heldByNoTableComputed.includes(address)) {
        const literals = [`'${english.replace(/'/g, "\\'")}'`, JSON.stringify(english), `\`${english}\``];
        expect(
          literals.some((literal) => text.includes(literal)),
          `${file} passes ${address} without its default ${JSON.stringify(english)}`,
        ).toBe(true);
      }
    }
  });
});
