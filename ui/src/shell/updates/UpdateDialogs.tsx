// The shell's share of updates: the opener of the update dialog for the
// rest of the interface, the quiet check five seconds after start, and the
// what's-new dialog on the first start of a version.
import { useEffect, useState } from 'react';
import { registerUpdateDialogOpener } from '../../common/updateDialogOpener';
import { UpdateDialog } from './UpdateDialog';
import { checkForUpdateInBackground, updaterClient } from './updaterClient';
import { WhatsNewDialog } from './WhatsNewDialog';
import { whatsNewVersion } from './whatsNew';

export const BACKGROUND_CHECK_DELAY_MS = 5000;

// Once per page load, however often the shell mounts.
let backgroundCheckStarted = false;
let whatsNewCheck: Promise<string | null> | null = null;
let whatsNewClosed = false;

export function UpdateDialogs({ client = updaterClient }: { client?: typeof updaterClient }) {
  const [updateOpen, setUpdateOpen] = useState(false);
  const [whatsNew, setWhatsNew] = useState<{ version: string } | null>(null);

  useEffect(() => registerUpdateDialogOpener(() => setUpdateOpen(true)), []);

  useEffect(() => {
    if (backgroundCheckStarted) return;
    const timer = setTimeout(() => {
      backgroundCheckStarted = true;
      void checkForUpdateInBackground(() => setUpdateOpen(true), client.check);
    }, BACKGROUND_CHECK_DELAY_MS);
    return () => clearTimeout(timer);
  }, [client]);

  useEffect(() => {
    whatsNewCheck ??= whatsNewVersion(client.appVersion);
    let gone = false;
    void whatsNewCheck.then((version) => {
      if (version !== null && !gone && !whatsNewClosed) setWhatsNew({ version });
    });
    return () => {
      gone = true;
    };
  }, [client]);

  return (
    <>
      {whatsNew && <WhatsNewDialog
          version={whatsNew.version}
          onClose={() => {
            whatsNewClosed = true;
            setWhatsNew(null);
          }}
        />}
      {updateOpen && <UpdateDialog client={client} onClose={() => setUpdateOpen(false)} />}
    </>
  );
}

/** For tests: a new page load. */
export function resetUpdateChecksForTests() {
  backgroundCheckStarted = false;
  whatsNewCheck = null;
  whatsNewClosed = false;
}
