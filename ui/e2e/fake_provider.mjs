// Starts the fake provider program (build/fake_provider, made with the C++
// tests) on 127.0.0.1 with a script, for tests that sync from it. The shape
// of a script is described at the top of
// tests/fixtures/fake_provider/fake_provider.hpp.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const READY_TIMEOUT_MS = 10_000;
const ADDRESS_LINE = /^http:\/\/127\.0\.0\.1:\d+$/;

export function fakeProviderBinary() {
  const fromEnv = process.env.ZELMO_FAKE_PROVIDER;
  if (fromEnv) return resolve(fromEnv);
  // Beside the desktop program the tests run.
  const desktop = process.env.ZELMO_BINARY;
  return desktop ? join(dirname(resolve(desktop)), 'fake_provider') : resolve(uiDir, '../build/fake_provider');
}

/**
 * Resolves with { url, setScript, targets, stop }: `url` is the provider's
 * base address, `setScript(script)` replaces its whole script while it runs,
 * `targets()` lists what it was asked for.
 */
export async function startFakeProvider(script = {}) {
  const binary = fakeProviderBinary();
  if (!existsSync(binary)) throw new Error(`fake provider not found at ${binary} (build the tests)`);
  const folder = await mkdtemp(join(tmpdir(), 'zelmo-fake-provider-'));
  const scriptFile = join(folder, 'script.json');
  await writeFile(scriptFile, JSON.stringify(script));
  const child = spawn(binary, ['--port', '0', '--script', scriptFile], { stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  const killOnExit = () => child.kill('SIGKILL');
  process.once('exit', killOnExit);
  const exited = new Promise((resolveExit) => child.once('exit', resolveExit));

  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill('SIGTERM');
      await exited;
    }
    process.removeListener('exit', killOnExit);
    await rm(folder, { recursive: true, force: true });
  };

  const lines = createInterface({ input: child.stdout, crlfDelay: Infinity });
  let timer;
  try {
    const url = await Promise.race([
      new Promise((resolveUrl) => lines.once('line', (line) => resolveUrl(line.trim()))),
      exited.then((code) => {
        throw new Error(`${binary} ended before it listened (exit code ${code}): ${stderr}`);
      }),
      new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error(`no address from ${binary} within ${READY_TIMEOUT_MS / 1000} s`)), READY_TIMEOUT_MS);
      }),
    ]);
    if (!ADDRESS_LINE.test(url)) throw new Error(`${binary} printed ${JSON.stringify(url)} instead of its address`);
    const setScript = async (next) => {
      const answer = await fetch(`${url}/__script`, { method: 'POST', body: JSON.stringify(next) });
      if (!answer.ok) throw new Error(`the fake provider refused the script: ${await answer.text()}`);
    };
    /** The request targets the provider received so far (path and query), in order. */
    const targets = async () => (await (await fetch(`${url}/__targets`)).json()).filter((t) => t !== '/__targets');
    return { url, setScript, targets, stop };
  } catch (error) {
    await stop();
    throw error;
  } finally {
    clearTimeout(timer);
  }
}
