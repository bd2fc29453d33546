// The page's names the focus engine knows. The lists follow the classes of
// every view the engine serves; where this interface draws a view under names
// of its own (the guide's channel cells, the category rows, the VOD page's
// toolbar, rail and sidebar, the settings tabs, the one dialog's close
// button), those names stand beside the others.

const join = (list: readonly string[]) => list.join(', ');

/** The channel rows of the channel lists: the guide draws its channels as `.guide-channel-cell`. */
export const CHANNEL = join(['.guide-channel-info', '.guide-channel-cell']);
export const PROGRAM = join(['.program-block', '.epg-program-block']);
export const PROGRAM_ON_AIR = ':is(.program-block, .epg-program-block).current';
export const MEDIA_CARD = '.media-card';
/** Category rows: the guide's sidebar draws them as `.sidebar-row`. */
export const CATEGORY_ITEM = join(['.category-item', '.sidebar-row']);
export const FAVORITE = '.favorite-btn';

/**
 * Focusable elements: enabled native controls and links, `[tabindex="0"]`,
 * enabled role buttons, and the elements of these classes (checked by class,
 * not by a selector: a list this long makes a page-wide query slow).
 */
export const FOCUSABLE_CLASSES: ReadonlySet<string> = new Set([
  'guide-channel-info', 'guide-channel-cell', 'guide-channel-item', 'channel-card', 'channel-item', 'program-block',
  'epg-program-block', 'category-item', 'sidebar-row', 'category-list-bar', 'segmented-btn', 'media-card',
  'movie-card', 'series-card', 'playlist-card', 'local-card__poster-wrap', 'stremio-detail-stream-card', 'series-detail__episode-card',
  'lgm-card', 'lgm-league-pill', 'stremio-card', 'stremio-row-card', 'stremio-meta-card', 'stremio-cw-card',
  'stremio-cal-ep-card', 'stremio-rank-card-container', 'stremio-detail-video-card', 'stremio-detail-cast-member', 'stremio-detail-rec-card', 'stremio-service-item',
  'nuvio-card', 'nuvio-row-card', 'nuvio-cw-wide-card', 'nuvio-cw-poster-card', 'nuvio-cw-card', 'nuvio-catalog-card',
  'nuvio-folder-card', 'nuvio-folder-detail-item', 'nuvio-collection-folder-card', 'nuvio-catalog-item', 'nuvio-service-item', 'widget-card',
  'nav-item', 'settings-tab-btn', 'settings-nav-item', 'mapping-select', 'deadzone-range-input', 'favorite-btn',
  'action-btn', 'media-btn',
]);

/**
 * Dialogs; besides these, any element with a class ending "-modal". The menus that open over a page
 * (`[role="menu"]`) and the VOD detail page (`.vod-detail`) hold the ring as dialogs do.
 */
export const MODAL = join([
  '.modal-content', '[role="dialog"]', '[role="alertdialog"]', '[role="menu"]', '.settings-modal', '.advanced-search-modal',
  '.subtitle-modal', '.details-modal', '.context-menu', '.sidebar-context-menu', '.settings-panel', '.movie-detail', '.series-detail',
  '.vod-detail',
  '.stremio-detail', '.slg-team-play-menu', '[class$="-modal"]', '[class*="-modal "]',
]);

/** View regions, tested in this order. */
export const REGIONS: readonly (readonly [string, string])[] = [
  ['guide', join(['.channel-panel', '.guide-panel', '.epg-container'])],
  ['movies', join(['.movies-grid', '.vod-grid', '.vod-page', '.vod-browse'])],
  ['series', '.series-grid'],
  ['nuvio', join(['.nuvio-page', '.nuvio-main'])],
  ['stremio', join(['.stremio-page', '.stremio-home', '.stremio-main'])],
  ['sports', '.sports-hub'],
  ['dvr', '.dvr-dashboard'],
  ['calendar', join(['.tvcp-page', '.tv-calendar-page', '.calendar-view'])],
  ['settings', join(['.settings-body', '.settings-tab-content'])],
  ['jellyfin', '.jellyfin-page'],
];

/** The scrollers of the regions; the VOD page scrolls `.vod-browse-scroll`, the guide `.guide-lanes-scroll`. */
export const REGION_SCROLLERS = join([
  '.nuvio-main', '.stremio-main', '.stremio-home', '.nuvio-scroll-rail', '.stremio-scroll-rail', '.vod-page__home',
  '.vod-browse__grid-scroll', '.vod-browse-scroll', '.local-grid-scroll', '.guide-channels', '.guide-lanes-scroll',
  '[data-virtuoso-scroller]', '.vod-grid-scroller', '[data-testid="virtuoso-scroller"]', '.channel-panel', '.epg-content',
  '.channels-grid', '.movies-grid', '.series-grid', '.vod-browse__grid', '.local-grid', '.sports-hub', '.settings-tab-content',
  '.settings-content', '.dvr-dashboard',
]);

/** The left sidebars: the VOD page's category list is `.vod-sidebar`. */
export const VERTICAL_SIDEBAR = join(['.vertical-sidebar', '.vod-sidebar']);
export const CATEGORY_STRIP = '.category-strip';
export const ALPHABET_RAIL = join(['.alphabet-rail', '.vod-alphabet-rail']);
export const TOOLBAR = join(['.vod-browse__toolbar', '.vod-browse-toolbar']);
/** Entered and left only under the scoring's rules. */
export const CHROME = join([VERTICAL_SIDEBAR, CATEGORY_STRIP, ALPHABET_RAIL, '.title-bar', '.now-playing-bar', TOOLBAR]);
export const SIDE_CHROME = join([VERTICAL_SIDEBAR, CATEGORY_STRIP, ALPHABET_RAIL]);

export const DETAIL_PAGE = join(['.movie-detail', '.series-detail', '.stremio-detail', '.vod-detail']);
export const ROW_OR_RAIL = join(['.stremio-row', '.nuvio-row', '.stremio-scroll-rail', '.nuvio-scroll-rail']);
export const HERO_BANNER = '.stremio-hero-banner';
export const SIDEBAR_TARGET = join(['.media-card', '.local-card__poster-wrap', '.playlist-card']);
export const PLAYLISTS_VIEW = '.playlists-view';

/** Cards scroll into view with wider margins. */
export const CARD = join([
  '.media-card', '.movie-card', '.series-card', '.nuvio-card', '.stremio-card', '.playlist-card', '.local-card__poster-wrap',
  '.stremio-detail-stream-card', '.series-detail__episode-card', '.lgm-card',
]);

/** The lists' own scrollers and inner boxes: never candidates. */
export const VIRTUAL_BOXES = join([
  '[data-virtuoso-scroller]', '.vod-grid-scroller', '.virtual-grid', '.virtual-list', '.virtual-grid__inner', '.virtual-list__inner',
]);
/** The title bar's search and the window's own buttons are reached by pointer and typing only. */
export const NEVER = join(['#title-bar-search', '.title-bar-search-clear', '.title-bar-advanced-search', '.stremio-hero-indicator-dot']);
/** Nothing inside these is a candidate. */
export const NEVER_INSIDE = join(['.title-bar-search-integrated', '.title-bar-search-history', '.window-controls']);
/** Buttons inside these cards are reached through the card itself. */
export const CARD_WITH_INNER_BUTTONS = join(['.playlist-card', '.local-card', '.stremio-detail-stream-card', '.series-detail__episode-card']);

/** Fixed or absolutely placed panels: an element inside one that lies off the window is not navigable. */
export const PLACED_PANELS = join(['.guide-panel', '.category-strip', '.settings-panel', '.modal-backdrop', '.video-controls']);

export const CLOSE_CONTROL = join([
  '.modal-close', '.modal-close-btn', '[data-action="close"]', '.dialog-close', '.movie-detail__back', '.series-detail__back',
  '.vod-detail-close', '.game-detail-close',
]);

/** The data keys region memory stores, in this order on an element and its ancestors (the VOD cards carry `data-vod-id`). */
export const DATA_KEYS = ['streamId', 'id', 'key', 'vodId'] as const;

export const JELLYFIN_TOOLBAR = '.jellyfin-toolbar';
export const JELLYFIN_HOST = '.jellyfin-embed-host';
export const JELLYFIN_FRAME = '.jellyfin-frame-wrap';
