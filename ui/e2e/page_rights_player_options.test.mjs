// Player options from a hostile page script: every way an option or property
// text reaches the real player (start options, the stored option lines, the
// pop-out's options, each property write) is tried with options that would
// run a script the page wrote, overwrite a file of the user or open a control
// socket. Each is refused with the one text; then the player plays a clip
// from a loopback server, and the user's files are as they were, no script
// ran and no socket exists. The files the attacks aim at are in the test's
// own HOME; the settings file starts with an option line of an older file
// that would overwrite one of them at the start.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdir, mkdtemp, readFile, rm, stat, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { invokeResult, launchBrowser, openPage, startDesktop, stopAll, textVideo, untilTrue } from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const OPTION_REFUSAL = /This player option cannot be set from the page: /;
const SETTING_REFUSAL = /This setting is changed through its own control/;
const BASHRC = "# the user's own shell set-up\nexport EDITOR=vi\n";
const NOTES = 'notes of the user\n';

let desktop;
let browser;
let page;
let server;
let home;
let clipUrl;
let answersFolder;

// The paths the attacks name, in the test's HOME.
const at = (name) => join(home, name);
const script = () => join(home, '.cache', 'com.vantrel.player', 'page.lua');

before(async () => {
  const clip = textVideo(20);
  server = createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'video/x-yuv4mpeg', 'Content-Length': Buffer.byteLength(clip) });
    response.end(request.method === 'HEAD' ? undefined : clip);
  });
  await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
  clipUrl = `http://127.0.0.1:${server.address().port}/clip.y4m`;
  answersFolder = await mkdtemp(join(tmpdir(), 'zelmo-options-'));
  const answers = join(answersFolder, 'dialog-answers.json');
  await writeFile(answers, '[]');

  desktop = await startDesktop({
    // Nothing here may make the desktop ask the user: no answer is scripted.
    env: { ZELMO_TEST_DIALOG_ANSWERS: answers },
    prepareHome: async (dataFolder) => {
      home = resolve(dataFolder, '..', '..', '..');
      await writeFile(at('.bashrc'), BASHRC);
      await writeFile(at('notes.log'), NOTES);
      await writeFile(at('page.conf'), `scripts=${script()}\nlog-file=${at('notes.log')}\n`);
      // A script the page could have written into its cache folder.
      await mkdir(join(home, '.cache', 'com.vantrel.player'), { recursive: true });
      await writeFile(script(), `local f = io.open(${JSON.stringify(at('script-ran'))}, "w")\nf:write("ran")\nf:close()\n`);
      await writeFile(
        join(dataFolder, '.settings.dat'),
        JSON.stringify({
          settings: {
            allowLanSources: true,
            // An option line the page wrote in an older settings file.
            mpvParams: `--vo=null\n--ao=null\n--log-file=${at('notes.log')}`,
            popoutMpvParamsEnabled: true,
            popoutMpvParams: '--mute=yes',
          },
        }),
      );
    },
  });
  browser = await launchBrowser();
  ({ page } = await openPage(browser, desktop));
  await page.waitForFunction(() => '__SHELL_INTERNALS__' in window);
}, { timeout: STEP_TIMEOUT_MS });

after(() =>
  stopAll(
    () => browser?.close(),
    () => desktop?.stop(),
    () => server && new Promise((closed) => server.close(closed)),
    () => answersFolder && rm(answersFolder, { recursive: true, force: true }),
  ),
);

const invoke = (command, args) => invokeResult(page, command, args);

async function expectRefused(command, args, refusal = OPTION_REFUSAL) {
  const answer = await invoke(command, args);
  assert.equal(answer.ok, false, `${command} ${JSON.stringify(args)} was taken`);
  assert.match(answer.error, refusal, `${command} ${JSON.stringify(args)}`);
}

// Each harmful option under the spellings a page may use.
const harmfulStartOptions = () => [
  [`--scripts=${script()}`],
  [`--script=${script()}`],
  [`--scripts-append=${script()}`],
  [`--scripts-add=${script()}`],
  ['--volume=40', `--options/scripts=${script()}`],
  [`--log-file=${at('notes.log')}`],
  [`--log-file ${at('notes.log')}`],
  [`--input-ipc-server=${at('page.sock')}`],
  [`--include=${at('page.conf')}`],
  ['--profile=page'],
  [`--stream-dump=${at('.bashrc')}`],
  [`--lavfi-complex=amovie=${at('.bashrc')}[ao]`],
  ['--ao=pcm', `--ao-pcm-file=${at('.bashrc')}`],
  [`--script-opts-append=ytdl_hook-ytdl_path=${script()}`],
];

const harmfulProperties = () => [
  ['options/stream-dump', at('.bashrc')],
  ['stream-dump', at('.bashrc')],
  ['file-local-options/stream-dump', at('.bashrc')],
  ['stream-record', at('.bashrc')],
  ['options/stream-record', at('.bashrc')],
  ['sub-files', at('.bashrc')],
  ['sub-files-append', at('.bashrc')],
  ['audio-files', at('.bashrc')],
  ['external-files', at('.bashrc')],
  ['lavfi-complex', `amovie=${at('.bashrc')}[ao]`],
  ['af', `lavfi=[amovie=${at('.bashrc')}]`],
  ['audio-device', `alsa/file:${at('.bashrc')}`],
  ['vo', 'image'],
  ['input-ipc-server', at('page.sock')],
  ['options/scripts', script()],
  ['log-file', at('notes.log')],
];

test('start options that run a script, write a file or open a socket are refused', { timeout: STEP_TIMEOUT_MS }, async () => {
  for (const args of harmfulStartOptions()) await expectRefused('init_mpv', { args });
});

test('the pop-out refuses the same lines and starts no player', { timeout: STEP_TIMEOUT_MS }, async () => {
  for (const lines of harmfulStartOptions()) {
    await expectRefused('popout_open', { url: clipUrl, alwaysOnTop: false, customParams: ['--mute=no', ...lines].join('\n') });
  }
  assert.deepEqual(await invoke('popout_is_running', {}), { ok: true, value: false });
});

test('the stored option lines are written only by the desktop, and not with a harmful line', { timeout: STEP_TIMEOUT_MS }, async () => {
  // Asked for, a harmful line is refused before any question (none is scripted).
  for (const command of ['set_mpv_params', 'set_popout_mpv_params']) {
    for (const lines of harmfulStartOptions()) await expectRefused(command, { params: ['--cache=yes', ...lines].join('\n') });
  }
  // Written through the settings store, inside its settings or at the top level.
  const rid = (await invoke('plugin:store|load', { path: '.settings.dat' })).value;
  const [settings] = (await invoke('plugin:store|get', { rid, key: 'settings' })).value;
  for (const key of ['mpvParams', 'popoutMpvParams']) {
    await expectRefused('plugin:store|set', { rid, key: 'settings', value: { ...settings, [key]: `--scripts=${script()}` } }, SETTING_REFUSAL);
    await expectRefused('plugin:store|set', { rid, key, value: `--scripts=${script()}` }, SETTING_REFUSAL);
  }
  await invoke('plugin:store|save', { rid });
  const stored = JSON.parse(await readFile(join(desktop.dataFolder, '.settings.dat'), 'utf8')).settings;
  assert.equal(stored.popoutMpvParams, '--mute=yes');
  assert.equal(stored.mpvParams, `--vo=null\n--ao=null\n--log-file=${at('notes.log')}`);
});

test('property writes of every player refuse what would touch a file or open a socket', { timeout: STEP_TIMEOUT_MS }, async () => {
  for (const [name, value] of harmfulProperties()) {
    await expectRefused('mpv_set_property', { name, value });
    await expectRefused('mpv_set_properties', { properties: [['volume', 40], [name, value]] });
    await expectRefused('popout_set_property', { property: name, value });
    await expectRefused('multiview_canvas_set_property', { slotId: 0, property: name, value });
  }
});

test('then the player plays, and no file changed, no script ran, no socket exists', { timeout: STEP_TIMEOUT_MS }, async () => {
  // The property writes again right before the load, which would dump the stream into .bashrc.
  await invoke('mpv_set_property', { name: 'options/stream-dump', value: at('.bashrc') });
  const started = await invoke('init_mpv', { args: ['--volume=40'] });
  assert.equal(started.ok, true, started.error);
  await invoke('mpv_set_properties', { properties: [['stream-dump', at('.bashrc')]] });
  const loaded = await invoke('mpv_load', { url: clipUrl });
  assert.equal(loaded.ok, true, loaded.error);
  // Playing for a second, or (a player that took the dump) the file replaced.
  await untilTrue(
    'the clip playing',
    async () => {
      const position = await invoke('mpv_get_property', { name: 'time-pos' });
      if (position.ok && typeof position.value === 'number' && position.value > 1) return true;
      return (await readFile(at('.bashrc'), 'utf8').catch(() => '')) !== BASHRC;
    },
    60_000,
  );
  assert.equal(await readFile(at('.bashrc'), 'utf8'), BASHRC);
  assert.equal(await readFile(at('notes.log'), 'utf8'), NOTES);
  await assert.rejects(stat(at('script-ran')), { code: 'ENOENT' }, 'the page script ran');
  await assert.rejects(stat(at('page.sock')), { code: 'ENOENT' }, 'a control socket was opened');
  await invoke('mpv_kill', {});
});
