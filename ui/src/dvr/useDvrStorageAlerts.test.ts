// The recorder's news through a fake desktop's events: a folder that cannot
// take a recording is toasted wherever the page is, other failures are not.
import { renderHook } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, expect, it } from 'vitest';
import { installFakeDesktop, removeFakeDesktop, type FakeDesktop } from '../epg/testing/fakeDesktop';
import { i18nSetup } from '../i18n';
import { useToastStore } from '../common/toastStore';
import { useDvrStorageAlerts } from './useDvrStorageAlerts';

let desktop: FakeDesktop;
beforeAll(() => i18nSetup());
beforeEach(() => {
  useToastStore.setState({ toasts: [] });
  desktop = installFakeDesktop(() => null);
});
afterEach(() => removeFakeDesktop());

const DVR_EVENT = ['dvr', 'event'].join(':');
const toasts = () => useToastStore.getState().toasts.map((toast) => [toast.type, toast.message]);
const event = (event_type: string, message: string | null) => ({
  event_type,
  schedule_id: 4,
  recording_id: null,
  channel_name: 'News 24',
  program_title: 'Evening News',
  message,
});

it.each([
  ['The disk is full', true],
  ['The recording folder is gone', true],
  ['The recording folder cannot be written', true],
  ['Recording cancelled by user', false],
  ['FFmpeg exited with code 1: Server returned 403 Forbidden (access denied)', false],
])('a failure "%s" is toasted: %s', (message, toasted) => {
  const { unmount } = renderHook(() => useDvrStorageAlerts());
  desktop.emit(DVR_EVENT, event('failed', message));
  expect(toasts()).toEqual(toasted ? [['error', `Recording Failed: ${message} (Evening News)`]] : []);
  unmount();
  desktop.emit(DVR_EVENT, event('failed', message));
  expect(toasts().length).toBe(toasted ? 1 : 0);
});

it('a start or an end is no alert', () => {
  renderHook(() => useDvrStorageAlerts());
  desktop.emit(DVR_EVENT, event('completed', null));
  desktop.emit(DVR_EVENT, event('started', 'The disk is full'));
  expect(toasts()).toEqual([]);
});
