import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useContext } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { i18nSetup } from '../i18n';
import { SourcesVersionContext, SourcesVersionProvider } from '../common/SourcesVersionContext';
import { showsWelcome, useStoredSourceCount, Welcome } from './Welcome';

beforeAll(() => {
  i18nSetup();
});

describe('when the welcome view shows', () => {
  const alone = { activeView: 'none', settingsOpen: false, searchOpen: false };
  it.each([
    ['no source stored, nothing open', { ...alone, sourceCount: 0 }, true],
    ['a source stored', { ...alone, sourceCount: 1 }, false],
    ['the stored sources not known yet', { ...alone, sourceCount: null }, false],
    ['the guide open', { ...alone, sourceCount: 0, activeView: 'guide' }, false],
    ['the settings open', { ...alone, sourceCount: 0, settingsOpen: true }, false],
    ['the advanced search open', { ...alone, sourceCount: 0, searchOpen: true }, false],
  ])('%s', (_name, inputs, shown) => {
    expect(showsWelcome(inputs)).toBe(shown);
  });
});

// The stored sources as the desktop answers them, changed by the test.
let stored: unknown[] | Promise<never>;
let bump: () => void = () => undefined;

function StartView({ onAdd }: { onAdd(): void }) {
  const count = useStoredSourceCount();
  bump = useContext(SourcesVersionContext).incrementVersion;
  const shown = showsWelcome({ sourceCount: count, activeView: 'none', settingsOpen: false, searchOpen: false });
  return shown ? <Welcome onAddPlaylist={onAdd} /> : <p>count {String(count)}</p>;
}

async function start() {
  const onAdd = vi.fn();
  render(
    <SourcesVersionProvider>
      <StartView onAdd={onAdd} />
    </SourcesVersionProvider>,
  );
  await act(() => Promise.resolve());
  return onAdd;
}

beforeEach(() => {
  window.storage = {
    getSources: vi.fn(async () => ({ success: true, data: await stored })),
  } as unknown as typeof window.storage;
});
afterEach(() => {
  cleanup();
  delete (window as { storage?: unknown }).storage;
});

describe('the welcome view', () => {
  it('greets a user without sources, with the add button focused', async () => {
    stored = [];
    const onAdd = await start();
    expect(screen.getByRole('heading', { name: 'Welcome to Vantrel' })).toBeTruthy();
    const add = screen.getByRole('button', { name: 'Add a playlist' });
    expect(document.activeElement).toBe(add);
    fireEvent.click(add);
    expect(onAdd).toHaveBeenCalledTimes(1);
  });

  it('never shows for a user who has sources, nor before the answer', async () => {
    stored = [{ id: 'a', name: 'Provider' }];
    await start();
    expect(screen.queryByRole('heading')).toBeNull();
    expect(screen.getByText('count 1')).toBeTruthy();
    cleanup();
    stored = new Promise<never>(() => undefined);
    await start();
    expect(screen.queryByRole('heading')).toBeNull();
    expect(screen.getByText('count null')).toBeTruthy();
  });

  it('goes away as soon as a saved source moves the sources version', async () => {
    stored = [];
    await start();
    expect(screen.getByRole('button', { name: 'Add a playlist' })).toBeTruthy();
    stored = [{ id: 'a', name: 'Provider' }];
    await act(async () => bump());
    expect(screen.queryByRole('button', { name: 'Add a playlist' })).toBeNull();
    expect(screen.getByText('count 1')).toBeTruthy();
  });
});
