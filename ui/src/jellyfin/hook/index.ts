// The hook script of the embedded Jellyfin client: injected by the desktop at
// the start of every document of the embed, after the three globals it reads
// (debug logging, application version, device name). It leaves the web
// client working and bends it at a few points so that the server sees our
// player as the client. Built on its own as one script (jellyfin-hook.js);
// it imports nothing of the interface at run time.
import { patchCanPlayType } from './codecs';
import { diag } from './diagnostics';
import { installExternalLinkHandler } from './externalLinks';
import { installLogCapture } from './logCapture';
import { installSpatialNavigation } from './navigation';
import { installNetworkPatches } from './network';
import { installPlaybackFunctions, patchPlay } from './playback';
import { installSubtitleWatchers } from './subtitleDropdowns';
import { hookWindow } from './types';

function start(): void {
  // A document gets the script once; a second injection must not wrap the
  // patched functions again.
  if (hookWindow.__zelmoJfHooked === true) return;
  hookWindow.__zelmoJfHooked = true;
  installLogCapture();
  console.log('[Zelmo Jellyfin bridge] injected');
  window.dispatchEvent(new CustomEvent('zelmo-jellyfin-bridge-ready'));
  diag('injected');
  const steps = [
    installSubtitleWatchers,
    patchPlay,
    patchCanPlayType,
    installNetworkPatches,
    installExternalLinkHandler,
    installPlaybackFunctions,
    installSpatialNavigation,
  ];
  for (const step of steps) {
    try {
      step();
    } catch (error) {
      diag('install-error', String(error));
    }
  }
}

try {
  start();
} catch {
  // never break the web client
}
