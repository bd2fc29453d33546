// The English table: the reference for every other language and the fallback
// of every lookup. Its namespace order is the order handed to the library.
// Screens that are not built yet own empty namespaces until they bring texts.
import { cast } from './cast';
import { common } from './common';
import { dvr } from './dvr';
import { epg } from './epg';
import { nav } from './nav';
import { player } from './player';
import { settings } from './settings';

export const en = {
  common,
  nav,
  settings,
  time: {},
  sports: {},
  vod: {},
  dvr,
  epg,
  live: {},
  nuvio: {},
  player,
  stremio: {},
  cast,
  subtitles: {},
  logoEditor: {},
  customGroup: {},
  widgets: {},
  playlist: {},
  tvShows: {},
  updates: {},
  discord: {},
  probe: {},
};
