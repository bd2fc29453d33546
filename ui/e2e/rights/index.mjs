// One list of attempts per door; page_rights.test.mjs runs them all.
//
// An attempt is { name, prepare?, run, refusal?, check?, cleanup?, changesDisk? }:
// `prepare(context)` sets the attempt up; the driver then waits until the data
// folder has settled (unchanged for a second) and takes that as its state
// before. `run(context)` makes the attempt through the page
// (context.invoke(command, args), context.page, context.desktop.dataFolder) and
// returns its promise; `refusal` is the pattern the error must match (the
// attempt must fail); `check(context, outcome)` asserts anything more (outcome
// is { value } or { error }); the data folder is compared before and after
// unless `changesDisk` is true.
import { attempts as bridge } from './bridge.mjs';
import { attempts as files } from './files.mjs';
import { attempts as json } from './json.mjs';
import { attempts as network } from './network.mjs';
import { attempts as store } from './store.mjs';
import { attempts as text } from './text.mjs';

export const attempts = [...files, ...store, ...network, ...text, ...bridge, ...json];
