// The English table: the reference for every other language and the fallback
// of every lookup. Its namespace order is the order handed to the library.
import { cast } from './cast';
import { common } from './common';
import { customGroup } from './customGroup';
import { discord } from './discord';
import { dvr } from './dvr';
import { epg } from './epg';
import { live } from './live';
import { logoEditor } from './logoEditor';
import { nav } from './nav';
import { nuvio } from './nuvio';
import { player } from './player';
import { playlist } from './playlist';
import { probe } from './probe';
import { settings } from './settings';
import { sports } from './sports';
import { stremio } from './stremio';
import { subtitles } from './subtitles';
import { time } from './time';
import { tvShows } from './tvShows';
import { updates } from './updates';
import { vod } from './vod';
import { widgets } from './widgets';

export const en = {
  common,
  nav,
  settings,
  time,
  sports,
  vod,
  dvr,
  epg,
  live,
  nuvio,
  player,
  stremio,
  cast,
  subtitles,
  logoEditor,
  customGroup,
  widgets,
  playlist,
  tvShows,
  updates,
  discord,
  probe,
};

