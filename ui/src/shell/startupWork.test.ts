// The start-up pushes and the start window size, against a recording desktop.
import { beforeEach, describe, expect, it, vi } from 'vitest';

const calls: [string, unknown][] = [];
let windowState: Record<string, unknown> = {};
vi.mock('../bridge', () => ({
  invoke: vi.fn(async (command: string, args?: Record<string, unknown>) => {
    calls.push([command, args]);
    const name = command.replace('plugin:window|', '');
    return name in windowState ? windowState[name] : null;
  }),
}));
let stored: Record<string, unknown> = {};
vi.mock('../common/settings/settingsFile', () => ({ readSettingsCached: vi.fn(async () => stored) }));

const { desktopSettingsCalls, sizeStartWindow, startShellWork, startWindowSize } = await import('./startupWork');

const sizes = () => calls.filter(([command]) => command === 'plugin:window|set_size').map(([, args]) => (args as { value: unknown }).value);

beforeEach(() => {
  calls.length = 0;
  windowState = { is_maximized: false, is_fullscreen: false, current_monitor: { size: { width: 1366, height: 768 }, scaleFactor: 1 } };
  stored = {};
  window.localStorage.clear();
});

describe('the start window size', () => {
  it.each([
    ['1920 x 1080 on a 1366 x 768 monitor', { width: 1920, height: 1080 }, { width: 1366, height: 768 }, { width: 1365, height: 768 }],
    ['a size that fits stays', { width: 1280, height: 720 }, { width: 1920, height: 1080 }, { width: 1280, height: 720 }],
    ['never below 400 x 300', { width: 200, height: 100 }, { width: 1920, height: 1080 }, { width: 400, height: 300 }],
    ['no monitor known: the target', { width: 1920, height: 1080 }, null, { width: 1920, height: 1080 }],
  ])('%s', (_name, target, monitor, expected) => {
    expect(startWindowSize(target, monitor)).toEqual(expected);
  });

  it('reads the monitor in logical pixels, and a maximised window keeps its size', async () => {
    windowState.current_monitor = { size: { width: 2732, height: 1536 }, scaleFactor: 2 };
    await sizeStartWindow({ startupWidth: 1920, startupHeight: 1080 });
    expect(sizes()).toEqual([{ width: 1365, height: 768 }]);
    windowState.is_maximized = true;
    await sizeStartWindow({ startupWidth: 1920, startupHeight: 1080 });
    expect(sizes()).toHaveLength(1);
  });
});

describe('the desktop settings push', () => {
  it.each([
    ['nothing stored sends nothing', {}, []],
    ['minimise to tray', { minimizeToTray: true }, [['set_minimize_to_tray', { enabled: true }]]],
    ['into the tray with launch unset', { launchToTrayOnStartup: true }, [['set_launch_at_startup', { enabled: true, tray: true }]]],
    ['launch off wins over the tray', { launchOnStartup: false, launchToTrayOnStartup: true }, [['set_launch_at_startup', { enabled: false, tray: false }]]],
    ['launch without the tray', { launchOnStartup: true }, [['set_launch_at_startup', { enabled: true, tray: false }]]],
  ])('%s', (_name, settings, expected) => {
    expect(desktopSettingsCalls(settings)).toEqual(expected);
  });

  it('at start sends each once from one settings read, with the chosen icon', async () => {
    stored = { minimizeToTray: false, launchOnStartup: true };
    window.localStorage.setItem('zelmo_app_icon', 'sunrise-2');
    const seen = vi.fn();
    startShellWork(seen);
    await vi.waitFor(() => expect(seen).toHaveBeenCalledWith(stored));
    const named = (command: string) => calls.filter(([name]) => name === command).map(([, args]) => args);
    expect(named('set_app_icon')).toEqual([{ iconId: 'sunrise-2' }]);
    expect(named('set_minimize_to_tray')).toEqual([{ enabled: false }]);
    expect(named('set_launch_at_startup')).toEqual([{ enabled: true, tray: false }]);
  });

  it('without a chosen icon asks for the default one', () => {
    startShellWork();
    expect(calls).toContainEqual(['set_app_icon', { iconId: 'midnight-4b' }]);
  });
});
