import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import '../../i18n/setup';
import { useToastStore } from '../../common/toastStore';
import { installFakeDesktop, resetPage, type FakeDesktop } from '../../common/settings/__fixtures__/fakeDesktop';
import { readMirror } from '../../common/settings/settingsFile';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { SecurityTab } from './SecurityTab';

const settingsAtStart = useSettingsStore.getState();
let desktop: FakeDesktop;

beforeEach(() => {
  desktop = installFakeDesktop({ settings: { allowLanSources: false } });
  useSettingsStore.setState(settingsAtStart, true);
  useToastStore.setState({ toasts: [] });
});

afterEach(() => {
  cleanup();
  resetPage();
});

// The desktop's answers to the switch, in order: the value it then holds, or a failure.
function desktopAnswers(...answers: (boolean | Error)[]) {
  desktop.on('set_allow_lan_sources', () => {
    const answer = answers.shift();
    if (answer instanceof Error) throw answer.message;
    return answer;
  });
}

const theSwitch = () => screen.getByRole('switch', { name: /Allow local network sources/ }) as HTMLInputElement;
const asked = () => desktop.calls.filter((call) => call.cmd === 'set_allow_lan_sources').map((call) => call.args);
// The page never writes the switch itself: the desktop refuses that.
const pageWrites = () => desktop.calls.filter((call) => call.cmd === 'plugin:store|set');

async function click() {
  await act(async () => {
    fireEvent.click(theSwitch());
  });
  await waitFor(() => expect(theSwitch().disabled).toBe(false));
}

describe('the Security tab', () => {
  it('turns local network sources on only when the desktop says the user agreed', async () => {
    desktopAnswers(false, true, false);
    render(<SecurityTab />);
    expect(theSwitch().checked).toBe(false);

    await click(); // the user answered "no" in the desktop's question
    expect(theSwitch().checked).toBe(false);
    expect(useSettingsStore.getState().allowLanSources).toBe(false);

    await click(); // "yes"
    expect(theSwitch().checked).toBe(true);
    expect(useSettingsStore.getState().allowLanSources).toBe(true);
    expect(readMirror()?.allowLanSources).toBe(true);

    await click(); // off: the desktop turns it off without a question
    expect(theSwitch().checked).toBe(false);
    expect(asked()).toEqual([{ allow: true }, { allow: true }, { allow: false }]);
    expect(pageWrites()).toEqual([]);
  });

  it('shows a failure of the desktop and leaves the switch as it was', async () => {
    desktopAnswers(new Error('cannot save .settings.dat (rename): No space left on device'));
    render(<SecurityTab />);
    await click();
    expect(theSwitch().checked).toBe(false);
    expect(useToastStore.getState().toasts.map((toast) => [toast.message, toast.type])).toEqual([
      ['cannot save .settings.dat (rename): No space left on device', 'error'],
    ]);
  });

  it('holds the switch still while the desktop asks the user', async () => {
    let answer: (value: boolean) => void = () => undefined;
    desktop.on('set_allow_lan_sources', () => new Promise<boolean>((resolve) => (answer = resolve)));
    render(<SecurityTab />);
    await act(async () => {
      fireEvent.click(theSwitch());
    });
    expect(theSwitch().disabled).toBe(true);
    await act(async () => answer(true));
    expect(theSwitch().disabled).toBe(false);
    expect(theSwitch().checked).toBe(true);
  });
});
