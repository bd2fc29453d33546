// What a page script may try against the page's own doors to the desktop: the
// files, the SQL and store plugins, the settings, the log, the bridge's pages
// and its JSON. What the desktop reaches for the page (its programs, downloads,
// the network, recordings and library folders) is in page_rights_reach.test.mjs;
// the walk itself is in rights_walk.mjs.
import { attempts as bridge } from './rights/bridge.mjs';
import { attempts as files } from './rights/files.mjs';
import { attempts as json } from './rights/json.mjs';
import { attempts as settings } from './rights/settings.mjs';
import { attempts as store } from './rights/store.mjs';
import { attempts as text } from './rights/text.mjs';
import { walkAttempts } from './rights_walk.mjs';

walkAttempts([...files, ...store, ...settings, ...text, ...bridge, ...json]);
