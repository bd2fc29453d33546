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
// unless `changesDisk` is true. A module whose attempts make the desktop ask
// the user exports the scripted answers as `dialogAnswers`.
import { attempts as bridge } from './bridge.mjs';
import { attempts as desktopFiles } from './desktop_files.mjs';
import { attempts as downloads } from './downloads.mjs';
import { attempts as files } from './files.mjs';
import { attempts as json } from './json.mjs';
import { attempts as libraryFolders, dialogAnswers as libraryFolderAnswers } from './library_folders.mjs';
import { attempts as network, dialogAnswers as networkAnswers } from './network.mjs';
import { attempts as recordings } from './recordings.mjs';
import { attempts as recordingsFolder, dialogAnswers as recordingsFolderAnswers } from './recordings_folder.mjs';
import { attempts as settings } from './settings.mjs';
import { attempts as store } from './store.mjs';
import { attempts as text } from './text.mjs';

export const attempts = [
  ...files,
  ...desktopFiles,
  ...downloads,
  ...store,
  ...settings,
  ...network,
  ...text,
  ...bridge,
  ...recordings,
  ...json,
  ...recordingsFolder,
  ...libraryFolders,
];

// The answers of the desktop's own dialogs the attempts need, in the order they ask.
export const dialogAnswers = [...networkAnswers, ...recordingsFolderAnswers, ...libraryFolderAnswers];
