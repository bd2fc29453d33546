// What a page script may make the desktop reach for it: the programs it
// starts, downloads and the player, the network, the recordings and the
// library folders, where the user's answers in the desktop's own dialogs widen
// the rights. The page's own files and stores are in page_rights.test.mjs; the
// walk itself is in rights_walk.mjs.
import { attempts as desktopFiles } from './rights/desktop_files.mjs';
import { attempts as downloads } from './rights/downloads.mjs';
import { attempts as libraryFolders, dialogAnswers as libraryFolderAnswers } from './rights/library_folders.mjs';
import { attempts as network, dialogAnswers as networkAnswers } from './rights/network.mjs';
import { attempts as recordings } from './rights/recordings.mjs';
import { attempts as recordingsFolder, dialogAnswers as recordingsFolderAnswers } from './rights/recordings_folder.mjs';
import { walkAttempts } from './rights_walk.mjs';

// The dialogs' answers in the order the attempts ask.
walkAttempts(
  [...desktopFiles, ...downloads, ...network, ...recordings, ...recordingsFolder, ...libraryFolders],
  [...networkAnswers, ...recordingsFolderAnswers, ...libraryFolderAnswers],
);
