import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import '../../i18n/setup';
import { DiagnosticCheck } from './DiagnosticCheck';

type Internals = { invoke(cmd: string, args: unknown): Promise<unknown> };
const pageWindow = window as unknown as { __SHELL_INTERNALS__?: Internals };

afterEach(() => {
  cleanup();
  delete pageWindow.__SHELL_INTERNALS__;
});

async function run(answer: () => Promise<unknown>) {
  pageWindow.__SHELL_INTERNALS__ = { invoke: answer };
  render(<DiagnosticCheck label="Check MPV Cache Settings" command="mpv_get_cache_debug" />);
  await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Check MPV Cache Settings' })));
  return screen.getByRole('status').textContent;
}

describe('a diagnostics button', () => {
  it('shows the answer as JSON indented by two spaces', async () => {
    expect(await run(async () => ({ cache: 'yes', 'demuxer-max-bytes': 268435456 }))).toBe(
      '{\n  "cache": "yes",\n  "demuxer-max-bytes": 268435456\n}',
    );
  });

  it('shows "Error: " and the text of a failing command', async () => {
    expect(await run(() => Promise.reject('player not running'))).toBe('Error: player not running');
  });
});
