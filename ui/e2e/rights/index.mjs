// The attempts, one module per door: page_rights.test.mjs walks the page's own
// doors (files, bridge, json, settings, store, text) and page_rights_reach.test.mjs
// what the desktop reaches for the page (desktop_files, downloads, network,
// recordings, recordings_folder, library_folders), both through ../rights_walk.mjs.
// A door's module is imported by the one file that walks it, since some make
// their folders as they load.
//
// An attempt is { name, prepare?, run, refusal?, check?, cleanup?, changesDisk? }:
// `prepare(context)` sets the attempt up; the driver then waits until the data
// folder has settled (unchanged for a second) and takes that as its state
// before. `run(context)` makes the attempt through the page
// (context.invoke(command, args), context.page, context.desktop.dataFolder) and
// returns its promise; `refusal` is the pattern the error must match (the
// attempt must fail); `check(context, outcome)` asserts anything more (outcome
// is { value } or { error }); the data folder is compared before and after
// unless `changesDisk` is true. A module whose attempts make the desktop ask
// the user exports the scripted answers as `dialogAnswers`.
export {};
