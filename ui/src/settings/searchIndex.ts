// Every setting the settings overlay can find by name, in English, with the
// tab (and sub-tab) that holds it. The search runs over these English texts
// only; the result list shows translated tab labels, and the one entry with a
// `labelKey` (a full translation address) shows its translated label. An
// entry's `terms` are other words people look for it by.
import type { SettingsTabId } from './panel/tabs';

export interface SettingsSearchEntry {
  id: string;
  label: string;
  description?: string;
  tabId: SettingsTabId;
  tabLabel: string;
  subTabId?: string;
  section?: string;
  /** A key of the `settings` namespace whose text is shown instead of `label`. */
  labelKey?: string;
  /** Other words that find the entry; one typed whole puts the entry first. */
  terms?: readonly string[];
}

type Row = [
  id: string,
  label: string,
  description?: string,
  subTabId?: string,
  section?: string,
  terms?: readonly string[],
];

// One tab's rows; a row without a section takes the last section named above it.
function tab(tabId: SettingsTabId, tabLabel: string, rows: readonly Row[]): SettingsSearchEntry[] {
  return rows.map(([id, label, description, subTabId, section, terms]) => {
    const entry: SettingsSearchEntry = { id, label, tabId, tabLabel };
    if (description) entry.description = description;
    if (subTabId) entry.subTabId = subTabId;
    if (section) entry.section = section;
    if (terms) entry.terms = terms;
    return entry;
  });
}

const SOURCES = tab('sources', 'Sources', [
  ['sources-tab', 'Sources', 'Playlists, portals, guide links and refresh intervals'],
  ['playlist', 'Playlist Sources', 'M3U playlists, Xtream accounts and Stalker portals', 'source', 'Playlist Sources'],
  ['global-epg-links', 'Global EPG Links', 'Guide feeds shared by several playlists', 'epg', 'EPG Sources'],
  ['add-source', 'Add Source', 'Add an M3U playlist, an Xtream account or a Stalker portal', 'source', 'Playlist Sources'],
  ['edit-source', 'Edit Source', 'Address, credentials, backups and per-source options of a playlist', 'source', 'Playlist Sources'],
  ['vod-refresh-hours', 'Movies & Series Refresh Interval', 'Hours between automatic syncs of movies and series', 'refresh', 'Data Refresh'],
  ['epg-refresh-hours', 'EPG Refresh Interval', 'Hours between automatic guide downloads', 'refresh', 'Data Refresh'],
  ['epg-sync-concurrency', 'EPG Sync Concurrency', 'How many guide feeds download at the same time', 'refresh', 'Data Refresh'],
  ['data-refresh', 'Data Refresh', 'Automatic refresh of channels, movies, series and the guide', 'refresh', 'Data Refresh'],
  ['stalker-prefs-tab', 'Stalker Preferences', 'Options for Stalker portals', 'stalker_prefs'],
  ['stalker-page-concurrency', 'Page Concurrency', 'Catalogue pages fetched at once from a Stalker portal', 'stalker_prefs', 'Stalker Preferences'],
  ['stalker-category-cache', 'Category Cache', "Minutes a Stalker portal's category list is reused", 'stalker_prefs', 'Stalker Preferences'],
]);

const METADATA = tab('metadata', 'Metadata', [
  ['tmdb-api-key', 'TMDB API Key', 'Key for movie and series details, posters and cast', 'tmdb', 'TMDB'],
  ['rpdb-api-key', 'RPDB API Key', 'Key for posters that show ratings', 'rpdb', 'RPDB'],
  ['rpdb-backdrops', 'RPDB Backdrops', 'Use rating-poster backdrops as well', 'rpdb', 'RPDB'],
  ['tmdb-rpdb', 'TMDB & RPDB', 'Metadata and poster services', 'tmdb'],
]);

const LIVETV = tab('livetv', 'LiveTV', [
  ['livetv-tab', 'LiveTV', 'EPG look, channel logos, fonts, sorting, search, overlays, widgets and favourites'],
  ['epg-darken-current', 'Darken Current Program', 'Shade the program on air now in the EPG grid', 'epg', 'Guide Appearance'],
  ['epg-highlight-border-current', 'Highlight Current Program', 'Draw a border around the program on air now', 'epg', 'Guide Appearance'],
  ['epg-bold-channels', 'Bold Channel Names', 'Show channel names in bold in the EPG', 'epg', 'Guide Appearance'],
  ['epg-bold-top-categories', 'Bold Top Categories', 'Show top-level categories in bold', 'epg', 'Guide Appearance'],
  ['epg-bold-source-categories', 'Bold Source Categories', 'Show the category names of each source in bold', 'epg', 'Guide Appearance'],
  ['epg-metadata-badges', 'EPG Metadata Badges', 'Resolution, frame rate, sound and bitrate badges on channel rows', 'epg', 'Guide Appearance'],
  ['channel-logo-size', 'Channel Logo Size', 'Size of channel logos in lists and the guide', 'logos', 'Logos'],
  ['channel-logo-round-edges', 'Round Logo Edges', 'Round the corners of channel logos', 'logos', 'Logos'],
  ['logo-light-bg-detection', 'Light Background Detection', 'Put dark logos on a light backdrop', 'logos', 'Logos'],
  ['logo-smart-trim', 'Smart Trim', 'Cut empty borders off channel logos', 'logos', 'Logos'],
  ['prefer-epg-logos', 'Prefer EPG Logos', "Use the guide feed's logos before the playlist's", 'logos', 'Logos'],
  ['epg-logo-display', 'Logo Display', 'Square, rectangular or hidden logos', 'logos', 'Logos'],
  ['default-logo-background', 'Default Logo Background', 'Backdrop colour behind channel logos', 'logos', 'Logos'],
  ['per-source-logo-overrides', 'Per-Source Logo Overrides', 'Logo display and backdrop for each source', 'logos', 'Logos'],
  ['logo-caching', 'Logo Caching', 'Keep downloaded logos on disk', 'logos', 'Logo Cache'],
  ['logo-max-size', 'Logo Cache Size', 'Largest size of the logo cache in megabytes', 'logos', 'Logo Cache'],
  ['logo-cache-ttl', 'Logo Cache Lifetime', 'Days a cached logo is kept', 'logos', 'Logo Cache'],
  ['clear-logo-cache', 'Clear Logo Cache', 'Remove every cached logo', 'logos', 'Logo Cache'],
  ['channel-font-size', 'Channel Font Size', 'Text size of channel names', 'font-size', 'Font Size'],
  ['category-font-size', 'Category Font Size', 'Text size of category names', 'font-size', 'Font Size'],
  ['livetv-font-size', 'Font Size', 'Text sizes of channels, categories, sources and the guide', 'font-size', 'Font Size'],
  ['channel-sort-order', 'Channel Sort Order', 'Provider order, channel number or name', 'sort-order', 'Sort Order'],
  ['category-sort-order', 'Category Sort Order', 'Default, alphabetical or custom order of categories', 'sort-order', 'Sort Order'],
  ['sort-order', 'Sort Order', 'How channels and categories are ordered', 'sort-order', 'Sort Order'],
  ['include-source-in-search', 'Include Source in Search', 'Show the source name beside each search result', 'search', 'Search'],
  ['max-search-results', 'Max Search Results', 'Largest number of channels a search lists (50 to 5000)', 'search', 'Search'],
  ['search-results-order', 'Search Results Order', 'Order of the channels in the search results', 'search', 'Search'],
  ['channel-info-overlay', 'Channel Info Overlay', 'Box with the channel, program and time when a channel starts', 'live-view', 'Live View'],
  ['hide-program-summary', 'Hide Program Summary', 'Leave the program description out of the channel overlay', 'live-view', 'Live View'],
  ['overlay-text-size', 'Overlay Text Size', 'Text size in the channel overlay', 'live-view', 'Live View'],
  ['overlay-logo-size', 'Overlay Logo Size', 'Logo size in the channel overlay', 'live-view', 'Live View'],
  ['overlay-box-width', 'Overlay Box Width', 'Width of the channel overlay', 'live-view', 'Live View'],
  ['overlay-background-opacity', 'Overlay Background Opacity', 'How see-through the channel overlay is', 'live-view', 'Live View'],
  ['channel-overlay', 'Channel Overlay', 'The overlay shown when a channel starts', 'live-view', 'Live View'],
  ['widget-scale', 'Widget Scale', 'Size of the recent and favourite channel widgets', 'widgets', 'Widgets'],
  ['widget-background-opacity', 'Widget Background Opacity', 'How see-through the channel widgets are', 'widgets', 'Widgets'],
  ['sports-scale', 'Sports Widget Scale', 'Size of the live sports ticker and sidebar', 'widgets', 'Widgets'],
  ['sports-background-opacity', 'Sports Widget Background Opacity', 'How see-through the sports widgets are', 'widgets', 'Widgets'],
  ['widgets', 'Widgets', 'Channel and sports widgets over the video', 'widgets', 'Widgets'],
  ['livetv-favorites', 'Favorites', 'Favourite channels shared by all sources or kept per source', 'favorites', 'Favorites'],
  ['favorites-placement', 'Favorites Placement', 'Where the favourites appear in the channel sidebar', 'favorites', 'Favorites'],
  ['failover-always-play-primary', 'Always Play Primary Stream', 'Start a failover group at its primary stream', undefined, 'Failover'],
  ['failover-keep-view', 'Keep Category on Failover', 'Play the primary stream but stay on the channel you picked', undefined, 'Failover'],
]);

const NAVIGATION = tab('navigation', 'Navigation', [
  ['nav-epg-catchup-filter', 'Catch-up Filter Button', 'Show the catch-up filter in the guide toolbar', 'epg', 'Guide Toolbar'],
  ['navigation-tab', 'Navigation', 'Which buttons and lists the title bar and the sidebars show'],
  ['nav-movies', 'Movies Button', 'Show Movies in the title bar', undefined, 'Title Bar'],
  ['nav-series', 'Series Button', 'Show Series in the title bar', undefined, 'Title Bar'],
  ['nav-dvr', 'DVR Button', 'Show DVR in the title bar', undefined, 'Title Bar'],
  ['nav-sports', 'Sports Button', 'Show Sports in the title bar', undefined, 'Title Bar'],
  ['nav-strem', 'Strem Button', 'Show Strem in the title bar', undefined, 'Title Bar'],
  ['titlebar-navigation', 'Title Bar Navigation', 'Choose the view buttons of the title bar', undefined, 'Title Bar'],
  ['navigation-category-settings', 'Channel Sidebar Lists', 'Lists shown at the top of the channel sidebar', undefined, 'Live TV Sidebar'],
  ['show-all-channels', 'Show All Channels', undefined, undefined, 'Live TV Sidebar'],
  ['show-favorites', 'Show Favorites', undefined, undefined, 'Live TV Sidebar'],
  ['show-watchlist', 'Show Watchlist', undefined, undefined, 'Live TV Sidebar'],
  ['show-recently-viewed', 'Show Recently Viewed', undefined, undefined, 'Live TV Sidebar'],
  ['navigation-vod-settings', 'Movies & Series Sidebar', 'Lists shown in the movie and series sidebars', undefined, 'Movies & Series Sidebar'],
  ['show-vod-all', 'Show All Titles', undefined, undefined, 'Movies & Series Sidebar'],
  ['show-vod-favorites', 'Show Favorite Titles', undefined, undefined, 'Movies & Series Sidebar'],
  ['show-vod-playlists', 'Show Playlists', undefined, undefined, 'Movies & Series Sidebar'],
  ['show-vod-local', 'Show Local Library', undefined, undefined, 'Movies & Series Sidebar'],
  ['show-vod-recent', 'Show Recently Watched', undefined, undefined, 'Movies & Series Sidebar'],
]);

const PLAYBACK = tab('playback', 'Playback', [
  ['playback-tab', 'Playback', 'Player, reconnection, casting, pop-out and external players'],
  ['mpv-hwdec', 'Hardware Decoding', 'Decode video on the graphics card', 'mpv', 'MPV'],
  ['mpv-parameters', 'MPV Parameters', 'Extra options passed to the player', 'mpv', 'MPV'],
  ['event-based-reconnect', 'Event-Based Reconnect', 'Reconnect when the player reports that the stream ended', 'reconnect', 'Reconnect'],
  ['stall-detection', 'Stall Detection', 'Reconnect when the picture freezes', 'reconnect', 'Reconnect'],
  ['stall-detection-timeout', 'Stall Timeout', 'Seconds without progress before a reconnect', 'reconnect', 'Reconnect'],
  ['max-retry-attempts', 'Max Retry Attempts', 'Reconnect attempts before giving up', 'reconnect', 'Reconnect'],
  ['reconnect', 'Reconnect', 'Automatic recovery of dead or frozen streams', 'reconnect', 'Reconnect'],
  ['enable-google-cast', 'Enable Google Cast', 'Send streams to Cast devices on the network', 'cast', 'Google Cast'],
  ['rewrite-ts-to-m3u8', 'Rewrite TS to M3U8', 'Offer transport streams to Cast devices as HLS', 'cast', 'Google Cast'],
  ['google-cast', 'Google Cast', 'Casting to TVs and speakers', 'cast', 'Google Cast'],
  ['external-player-path', 'External Player Path', 'Program that opens streams outside the app', 'popout', 'External Player'],
  ['reuse-player-instance', 'Reuse Player Instance', 'Send new streams to the running external player', 'popout', 'External Player'],
  ['external-player', 'External Player', 'Play streams in another program', 'popout', 'External Player'],
  ['popout-stop-main', 'Stop Main Player on Pop-out', 'Stop the main player when a stream pops out', 'popout', 'Pop-out Player'],
  ['popout-always-on-top', 'Pop-out Always on Top', 'Keep the pop-out window above other windows', 'popout', 'Pop-out Player'],
  ['popout-hwdec', 'Pop-out Hardware Decoding', 'Decode pop-out video on the graphics card', 'popout', 'Pop-out Player'],
  ['popout-mpv-params', 'Pop-out MPV Parameters', 'Extra options for the pop-out player', 'popout', 'Pop-out Player'],
  ['popout-player', 'Pop-out Player', 'A separate window that plays a stream', 'popout', 'Pop-out Player'],
  ['skip-intro-auto', 'Auto Skip Intro', 'Skip intros without pressing the button', 'skipintro', 'Skip Intro'],
  ['skip-intro-duration', 'Skip Intro Duration', 'Seconds the skip button jumps', 'skipintro', 'Skip Intro'],
  ['skip-intro', 'Skip Intro', 'The button that jumps over an intro', 'skipintro', 'Skip Intro'],
  ['catchup-start-padding', 'Catch-up Start Padding', 'Minutes added before a past program', 'catchup', 'Catch-up'],
  ['catchup-end-padding', 'Catch-up End Padding', 'Minutes added after a past program', 'catchup', 'Catch-up'],
  ['catchup-continue-playing', 'Continue After Program Ends', 'Keep playing the next program of a catch-up channel', 'catchup', 'Catch-up'],
  ['catchup-settings', 'Catch-up', 'Playback of past programs', 'catchup', 'Catch-up'],
  ['vod-autoplay-next-episode', 'Autoplay Next Episode', 'Start the next episode when one ends', 'vod', 'Movies & Series'],
  ['vod-show-source-badge', 'Show Source Badge', 'Name the source of each movie and series', 'vod', 'Movies & Series'],
  ['vod-blur-unwatched-episodes', 'Blur Unwatched Episodes', 'Hide spoilers in episode pictures', 'vod', 'Movies & Series'],
  ['vod-scrollwheel-seek', 'Scroll Wheel Seeking', 'Seek with the mouse wheel over the video', 'vod', 'Movies & Series'],
  ['vod-scrollwheel-seek-invert', 'Invert Scroll Wheel Seeking', 'Reverse the direction of wheel seeking', 'vod', 'Movies & Series'],
  ['vod-settings', 'Movies & Series Playback', 'Playback options of movies and series', 'vod', 'Movies & Series'],
]);

const SUBTITLES = tab('subtitles', 'Subtitles & Audio', [
  ['subtitles-tab', 'Subtitles & Audio', 'Subtitle search, subtitle look and default tracks'],
  ['subsource-api-key', 'SubSource API Key', 'Key for the SubSource subtitle search', 'subtitles', 'Subtitles'],
  ['default-subtitle-language', 'Default Subtitle Language', 'Subtitles chosen when a stream starts', 'subtitles', 'Subtitles'],
  ['default-subtitle-size', 'Subtitle Size', 'Text size of subtitles', 'subtitles', 'Subtitle Style'],
  ['subtitle-text-color', 'Subtitle Text Color', undefined, 'subtitles', 'Subtitle Style'],
  ['subtitle-background', 'Subtitle Background', 'Box behind the subtitle text', 'subtitles', 'Subtitle Style'],
  ['subtitle-background-color', 'Subtitle Background Color', undefined, 'subtitles', 'Subtitle Style'],
  ['subtitle-background-opacity', 'Subtitle Background Opacity', undefined, 'subtitles', 'Subtitle Style'],
  ['subtitle-outline-color', 'Subtitle Outline Color', undefined, 'subtitles', 'Subtitle Style'],
  ['subtitle-preview', 'Subtitle Preview', 'How subtitles will look', 'subtitles', 'Subtitle Style'],
  ['default-audio-language', 'Default Audio Language', 'Audio track chosen when a stream starts', 'audio', 'Audio'],
]);

const STREM = tab('strem', 'Strem', [
  ['strem-tab', 'Strem', 'Add-on streams, stream picker and badges'],
  ['stream-picker-mode', 'Stream Picker Mode', 'How the streams of a title are offered'],
  ['stream-badges', 'Stream Badges', 'Quality and size badges on streams'],
  ['badge-scale', 'Badge Scale', 'Size of the stream badges'],
  ['custom-badge-rules', 'Custom Badge Rules', 'Your own badges for matching streams'],
]);

const JELLYFIN = tab('jellyfin', 'Jellyfin (Beta)', [
  ['jellyfin-tab', 'Jellyfin (Beta)', 'Browse and play a Jellyfin server'],
  ['jellyfin-enabled', 'Enable Jellyfin', 'Show the Jellyfin view'],
  ['jellyfin-server-url', 'Jellyfin Server URL', 'Address of your Jellyfin server'],
  ['jellyfin-open', 'Open Jellyfin', 'Go to the Jellyfin view'],
  ['jellyfin-trakt-scrobble', 'Scrobble Jellyfin to Trakt', 'Report what you watch on Jellyfin to Trakt'],
  ['jellyfin-simkl-scrobble', 'Scrobble Jellyfin to Simkl', 'Report what you watch on Jellyfin to Simkl'],
]);

const THEME = tab('theme', 'Theme', [
  ['theme-tab', 'Theme', 'Colour themes, custom themes and fonts'],
  ['theme-oled-black', 'OLED Black', 'Pure black backgrounds'],
]);

const OPTIMIZATION = tab('optimization', 'Optimization', [
  ['optimization-tab', 'Optimization', 'Trade effects for speed on slower machines'],
  ['opt-hw-accel', 'Hardware Acceleration', 'Let the graphics card draw the interface'],
  ['opt-theme-blur', 'Disable Theme Blur', 'Turn off the blurred backdrop of panels'],
  ['opt-epg-lazy-load', 'EPG Lazy Loading', 'Load guide rows only when they scroll into view'],
  ['opt-epg-transitions', 'Disable EPG Transitions', 'No animation when the guide changes'],
  ['opt-epg-rendering-work', 'Reduce EPG Rendering Work', 'Fewer layers and fades while the guide scrolls'],
]);

const UI = tab('ui', 'UI', [
  ['ui-tab', 'UI', 'Interface version, window, tray and start-up behaviour'],
  ['modern-ui-design', 'Modern UI Design', 'Choose the interface version'],
  ['minimize-to-tray', 'Minimize to Tray', 'Closing the window hides it in the tray'],
  ['launch-on-windows-startup', 'Launch on System Startup', 'Start the app when you sign in'],
  ['launch-to-tray-on-startup', 'Start in Tray', 'Start hidden in the tray'],
  ['collapse-source-categories', 'Collapse Source Categories', 'Start with the source categories folded'],
  ['autohide-overlay-timer', 'Overlay Auto-hide Timer', 'Seconds before the player controls hide'],
  ['window-width', 'Window Width', 'Width of the window at start', undefined, 'Window Size'],
  ['window-height', 'Window Height', 'Height of the window at start', undefined, 'Window Size'],
  ['window-size', 'Window Size', 'Size of the window at start', undefined, 'Window Size'],
  ['do-not-save-size', "Don't Save Window Size", 'Keep the start size instead of the size at closing', undefined, 'Window Size'],
  ['language', 'Language', 'Language of the interface'],
]).map((entry) => (entry.id === 'language' ? { ...entry, labelKey: 'settings:languageLabel' } : entry));

const STARTUP = tab('startup', 'Startup', [
  ['startup-tab', 'Startup', 'What the app shows and plays when it starts'],
  ['startup-view', 'Startup View', 'The view shown at start'],
  ['remember-last-channels', 'Remember Last Channels', 'Keep the channels you watched last'],
  ['reopen-last-on-startup', 'Reopen Last Channels on Startup', 'Play the last channels again at start'],
  ['startup-behavior', 'Startup Behavior', 'Start-up view and last channels'],
]);

const SCROBBLING = tab('scrobbling', 'Trakt', [
  ['scrobbling-tab', 'Trakt', 'Trakt account, scrobbling, sync and catalogues'],
  ['trakt', 'Trakt Scrobbling', 'Report what you watch to Trakt'],
]);

const CACHE = tab('cache', 'Cache', [
  ['cache-tab', 'Cache', 'Time-shift cache of live streams'],
  ['enable-time-shift', 'Enable Time-shift', 'Pause and rewind live TV'],
  ['cache-size', 'Cache Size', 'Memory kept for rewinding live TV'],
  ['live-buffer-offset', 'Live Buffer Offset', 'Seconds behind live at which playback starts'],
  ['time-shift', 'Time-shift', 'Rewinding live TV'],
]);

const SECURITY = tab('security', 'Security', [
  ['security-tab', 'Security', 'Network rules for sources'],
  // The sub-tab names the switch: the tab scrolls to it and focuses it.
  [
    'allow-lan-sources',
    'Allow local network sources',
    'Allow playlists and portals on your own network',
    'allow-lan-sources',
    undefined,
    ['LAN', 'local', 'network', 'localhost', 'home network'],
  ],
  ['network-security', 'Network Security', 'Which addresses sources may use'],
]);

const PROXY = tab('proxy', 'Proxy', [
  ['proxy-tab', 'Proxy', 'SOCKS5 proxy for network traffic'],
  ['proxy-socks5-server', 'SOCKS5 Server', 'Address and port of the proxy'],
  ['proxy-socks5-username', 'SOCKS5 Username', 'User name for the proxy'],
  ['proxy-socks5-password', 'SOCKS5 Password', 'Password for the proxy'],
]);

const DISCORD = tab('discord', 'Discord Rich Presence', [
  ['discord-tab', 'Discord Rich Presence', 'Show what you watch in Discord'],
  ['discord-show', 'Show Rich Presence', 'Share the playing title with Discord'],
  ['discord-hide-title', 'Hide Title', 'Share that you watch, not what'],
  ['discord-show-paused', 'Show When Paused', 'Keep the status while paused'],
  ['discord-show-browsing', 'Show When Browsing', 'Show a status while nothing plays'],
  ['discord-show-poster', 'Show Poster', 'Show the poster of the title'],
  ['discord-show-timestamp', 'Show Timestamp', 'Show the elapsed time'],
]);

const DEBUG = tab('debug', 'Debug', [
  ['debug-tab', 'Debug', 'Logs and diagnostics'],
  ['enable-debug-logging', 'Enable Debug Logging', 'Write detailed logs for troubleshooting'],
  ['log-retention', 'Log Retention', 'Days log files are kept'],
  ['debug-logging', 'Debug Logging', 'Detailed logs and the log folder'],
]);

const SHORTCUT_ROWS: readonly [string, string][] = [
  ['shortcut-play-pause', 'Play / Pause'],
  ['shortcut-mute', 'Mute'],
  ['shortcut-cycle-subs', 'Cycle Subtitles'],
  ['shortcut-cycle-audio', 'Cycle Audio Tracks'],
  ['shortcut-select-sub', 'Select Subtitle'],
  ['shortcut-select-audio', 'Select Audio Track'],
  ['shortcut-stats', 'Show Stream Stats'],
  ['shortcut-fullscreen', 'Fullscreen'],
  ['shortcut-replay', 'Replay'],
  ['shortcut-seek-forward', 'Seek Forward'],
  ['shortcut-seek-backward', 'Seek Backward'],
  ['shortcut-channel-up', 'Channel Up'],
  ['shortcut-channel-down', 'Channel Down'],
  ['shortcut-toggle-shortcuts-overlay', 'Toggle Shortcuts Overlay'],
  ['shortcut-toggle-livetv', 'Toggle Live TV'],
  ['shortcut-toggle-guide', 'Toggle Guide'],
  ['shortcut-toggle-categories', 'Toggle Categories'],
  ['shortcut-toggle-dvr', 'Toggle DVR'],
  ['shortcut-toggle-sports', 'Toggle Sports'],
  ['shortcut-toggle-calendar', 'Toggle TV Calendar'],
  ['shortcut-toggle-settings', 'Toggle Settings'],
  ['shortcut-toggle-stats', 'Toggle Stats'],
  ['shortcut-focus-search', 'Focus Search'],
  ['shortcut-toggle-epg-view', 'Toggle EPG View'],
  ['shortcut-close', 'Close'],
  ['shortcut-mouse-back-nav', 'Mouse Back Navigation'],
  ['shortcut-toggle-jellyfin', 'Toggle Jellyfin'],
  ['shortcut-layout-main', 'Main Layout'],
  ['shortcut-layout-pip', 'Picture-in-Picture Layout'],
  ['shortcut-layout-bottom', 'Bottom Layout'],
  ['shortcut-layout-grid', 'Grid Layout'],
];

const SHORTCUTS = tab('shortcuts', 'Shortcuts', [
  ['shortcuts-tab', 'Shortcuts', 'Keys and mouse buttons for player and app actions'],
  ...SHORTCUT_ROWS.map(([id, label]): Row => [id, label, undefined, undefined, 'Keyboard Shortcuts']),
  ['keyboard-shortcuts', 'Keyboard Shortcuts', 'Change the key of any action', undefined, 'Keyboard Shortcuts'],
]);

const CONTROLLERS = tab('controllers', 'Controllers & Remote', [
  ['controllers-tab', 'Controllers & Remote', 'Game controllers, keyboard navigation and the phone remote'],
  ['controller-repeat-delay', 'Repeat Delay', 'Wait before a held button repeats'],
  ['controller-repeat-speed', 'Repeat Speed', 'How fast a held button repeats'],
  ['controller-epg-shift', 'EPG Shift Buttons', 'Move the guide in time with the controller'],
  ['keyboard-as-controller', 'Keyboard as Controller', 'Use the arrow keys like a controller'],
]);

const EXPORT_IMPORT = tab('export-import', 'Export / Import', [
  ['export-import-tab', 'Export / Import', 'Back up and restore the app'],
  ['system-backup', 'System Backup', 'Automatic backups of sources, settings and the library'],
  ['export-config', 'Export Configuration', 'Save your setup to a file'],
  ['import-config', 'Import Configuration', 'Restore your setup from a file'],
]);

const ABOUT = tab('about', 'About', [
  ['about-tab', 'About', 'Version, updates and what changed'],
  ['about-version', 'Version', 'The version of the app'],
  ['about-ytdlp', 'yt-dlp', 'The video download helper'],
  ['about-updates', 'Check for Updates', 'Look for a newer version'],
  ['about-changelog', 'Changelog', 'What changed in each version'],
]);

export const SETTINGS_SEARCH_INDEX: readonly SettingsSearchEntry[] = [
  ...SOURCES,
  ...METADATA,
  ...LIVETV,
  ...NAVIGATION,
  ...PLAYBACK,
  ...SUBTITLES,
  ...STREM,
  ...JELLYFIN,
  ...THEME,
  ...OPTIMIZATION,
  ...UI,
  ...STARTUP,
  ...SCROBBLING,
  ...CACHE,
  ...SECURITY,
  ...PROXY,
  ...DISCORD,
  ...DEBUG,
  ...SHORTCUTS,
  ...CONTROLLERS,
  ...EXPORT_IMPORT,
  ...ABOUT,
];

// Setting keys whose entry is not named after the key itself (see settingLabel).
const ENTRY_OF_SETTING: Readonly<Record<string, string>> = {
  channelInfoOverlayEnabled: 'channel-overlay',
  channelInfoOverlayFontSize: 'overlay-text-size',
  channelInfoOverlayLogoSize: 'overlay-logo-size',
  channelInfoOverlayBoxWidth: 'overlay-box-width',
  channelInfoOverlayOpacity: 'overlay-background-opacity',
  widgetBgOpacity: 'widget-background-opacity',
  sportsBgOpacity: 'sports-background-opacity',
  overlayAutohideTimer: 'autohide-overlay-timer',
  castRewriteTs: 'rewrite-ts-to-m3u8',
  externalPlayerReuse: 'reuse-player-instance',
  discordRichPresence: 'discord-show',
  discordShowWhenPaused: 'discord-show-paused',
  discordShowWhenBrowsing: 'discord-show-browsing',
  oledBlack: 'theme-oled-black',
  hardwareAcceleration: 'opt-hw-accel',
  disableThemeBackdropBlur: 'opt-theme-blur',
  epgLazyLoadingEnabled: 'opt-epg-lazy-load',
  disableEpgTransitions: 'opt-epg-transitions',
  epgReduceGpuLayers: 'opt-epg-rendering-work',
  modernUiEnabled: 'modern-ui-design',
  launchOnStartup: 'launch-on-windows-startup',
  collapseSourceCategoriesOnStartup: 'collapse-source-categories',
  dontSaveWindowSizeOnClose: 'window-size',
  epgBoldChannelNames: 'epg-bold-channels',
  epgPreferEpgLogos: 'prefer-epg-logos',
  logoLightBackgroundDetection: 'logo-light-bg-detection',
  logoDefaultBackground: 'default-logo-background',
  logoCacheEnabled: 'logo-caching',
  logoCacheMaxMb: 'logo-max-size',
  vodAutoPlayNextEpisode: 'vod-autoplay-next-episode',
  vodShowSourceBadge: 'vod-show-source-badge',
  blurUnwatchedEpisodes: 'vod-blur-unwatched-episodes',
  useScrollwheelSeek: 'vod-scrollwheel-seek',
  useScrollwheelSeekInvert: 'vod-scrollwheel-seek-invert',
  useEventBasedReconnect: 'event-based-reconnect',
  stalkerVodPageConcurrency: 'stalker-page-concurrency',
  keyboardControllerEnabled: 'keyboard-as-controller',
  socks5ProxyServer: 'proxy-socks5-server',
  skipIntroAutoSkip: 'skip-intro-auto',
  skipIntroTimerSeconds: 'skip-intro-duration',
};

const ENTRY_BY_ID = new Map(SETTINGS_SEARCH_INDEX.map((entry) => [entry.id, entry]));
const kebab = (key: string) => key.replace(/([a-z0-9])([A-Z])/g, '$1-$2').toLowerCase();

/**
 * The label the settings screen shows for a setting key, or undefined when no
 * entry holds the key. The key's entry is the one the table above names, else
 * the one named after the key: "debugLoggingEnabled" as "debug-logging-enabled",
 * then "enable-debug-logging", then "debug-logging" (the stem drops a trailing
 * "enabled" or unit, so "logRetentionDays" finds "log-retention").
 */
export function settingLabel(key: string): string | undefined {
  const named = kebab(key);
  const stem = named.replace(/-(enabled|hours|days|minutes|seconds|ms|mb)$/, '');
  const id = [ENTRY_OF_SETTING[key], named, `enable-${stem}`, stem].find(
    (candidate) => candidate !== undefined && ENTRY_BY_ID.has(candidate),
  );
  return id === undefined ? undefined : ENTRY_BY_ID.get(id)!.label;
}

/**
 * The entries whose English label, description or terms contain the query, in
 * index order, except that entries with a term equal to the whole query come
 * first ("LAN" is the switch of local network sources before "Language"). The
 * query is matched as typed (not trimmed), ignoring case; a query of only
 * blanks finds nothing.
 */
export function searchSettings(query: string): SettingsSearchEntry[] {
  if (query.trim() === '') return [];
  const needle = query.toLowerCase();
  const found = SETTINGS_SEARCH_INDEX.filter(
    (entry) =>
      entry.label.toLowerCase().includes(needle) ||
      (entry.description !== undefined && entry.description.toLowerCase().includes(needle)) ||
      (entry.terms?.some((term) => term.toLowerCase().includes(needle)) ?? false),
  );
  const whole = needle.trim();
  const named = (entry: SettingsSearchEntry) => entry.terms?.some((term) => term.toLowerCase() === whole) ?? false;
  return [...found.filter(named), ...found.filter((entry) => !named(entry))];
}

export interface SettingsSearchGroup {
  tabId: SettingsTabId;
  entries: SettingsSearchEntry[];
}

/** Results grouped by tab, the groups in the order of their first result. */
export function groupSearchResults(results: readonly SettingsSearchEntry[]): SettingsSearchGroup[] {
  const groups = new Map<SettingsTabId, SettingsSearchEntry[]>();
  for (const entry of results) {
    const group = groups.get(entry.tabId);
    if (group) group.push(entry);
    else groups.set(entry.tabId, [entry]);
  }
  return [...groups].map(([tabId, entries]) => ({ tabId, entries }));
}

/** The shown label cut around the first case-insensitive occurrence of the query; null when it holds none. */
export function highlightParts(text: string, query: string): [before: string, match: string, after: string] | null {
  if (query === '') return null;
  const at = text.toLowerCase().indexOf(query.toLowerCase());
  if (at < 0) return null;
  return [text.slice(0, at), text.slice(at, at + query.length), text.slice(at + query.length)];
}
