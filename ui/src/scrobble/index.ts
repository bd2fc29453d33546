// Scrobbling to Trakt and Simkl: the page's one service, the seam the player
// drives it through, the Trakt rows, and whether each service is configured.
export { scrobbleService, ScrobbleService } from './scrobbleService';
export { PlaybackScrobbler, finishesSession, type PlaybackSnapshot } from './playbackScrobble';
export { TRAKT_CATALOGS, type TraktCatalog } from './catalogs';
export { SIMKL_PIN_PAGE, SIMKL_SITE, simklConfigured, traktConfigured } from './config';
export { SimklError, type SimklPin } from './simkl';
export type { TraktDeviceCode } from './trakt';
export type { CatalogItem, CatalogPage, PollResult, ScrobbleMedia, TraktList } from './types';
export { SignInFlow, type SignInService, type SignInState } from './signInFlow';
export { simklSignIn, traktSignIn } from './signInServices';
export { catalogRows, catalogSettings, dropSlot, moveRow, switchRow, VIEW_KEYS, type CatalogRow, type CatalogView } from './catalogRows';
