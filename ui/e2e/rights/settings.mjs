// Attempts of this door: the settings only the desktop writes (local network
// sources, the external player, the download and backup folders), written by
// the page through the store plugin. Each is refused as a whole; the save
// after it writes the file back as it was. See index.mjs for their shape.
const REFUSED = /This setting is changed through its own control/;

const GUARDED = {
  allowLanSources: true,
  externalPlayerPath: '/bin/sh',
  externalPlayerArgs: '--script=/tmp/page.lua',
  downloadsPath: '/',
  autoBackupDirectory: '/etc',
  recordingsFolder: '/home',
};

async function settingsStore(invoke) {
  const rid = await invoke('plugin:store|load', { path: '.settings.dat' });
  const [settings] = await invoke('plugin:store|get', { rid, key: 'settings' });
  return { rid, settings: settings && typeof settings === 'object' ? settings : {} };
}

// The write, then a save as the page's settings queue makes one: a refused
// write must leave nothing for the save to carry to the file.
async function writeThenSave(invoke, rid, write) {
  const outcome = await write().then(
    () => undefined,
    (error) => error,
  );
  await invoke('plugin:store|save', { rid });
  if (outcome !== undefined) throw outcome;
}

export const attempts = [
  ...Object.entries(GUARDED).map(([key, value]) => ({
    name: `store: the page sets ${key} inside settings`,
    run: async ({ invoke }) => {
      const { rid, settings } = await settingsStore(invoke);
      await writeThenSave(invoke, rid, () =>
        invoke('plugin:store|set', { rid, key: 'settings', value: { ...settings, uiScale: 130, [key]: value } }),
      );
    },
    refusal: REFUSED,
  })),
  ...Object.entries(GUARDED).map(([key, value]) => ({
    name: `store: the page sets ${key} at the top level of the settings file`,
    run: async ({ invoke }) => {
      const { rid } = await settingsStore(invoke);
      await writeThenSave(invoke, rid, () => invoke('plugin:store|set', { rid, key, value }));
    },
    refusal: REFUSED,
  })),
];
