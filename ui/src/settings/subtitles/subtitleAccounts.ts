// What the subtitle tab's account buttons do to the settings and the
// credential store. The OpenSubtitles login lives in the credential store;
// the SubSource key and the session token are subtitle settings that the
// desktop keeps protected in the settings file. A password that an older
// settings file still holds is dropped whenever the session changes.
import { invoke } from '../../bridge';
import { defaultSubtitleSettings, type SubtitleSettings } from '../../common/settings/defaults';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { openSubtitlesLogin, openSubtitlesLogout, validateSubsourceKey, type OpenSubtitlesUser } from '../../subtitles';

export type SubtitleProvider = 'subsource' | 'opensubtitles';

/** The subtitle settings merged over their defaults. */
export function currentSubtitleSettings(): SubtitleSettings {
  return { ...defaultSubtitleSettings(), ...useSettingsStore.getState().subtitleSettings };
}

const write = (patch: Partial<SubtitleSettings>) => useSettingsStore.getState().setSubtitleSettings(patch);

/** Saves the SubSource key when the service takes it; a blank key removes it. Answers whether it was saved. */
export async function saveSubsourceKey(key: string): Promise<boolean> {
  const trimmed = key.trim();
  if (trimmed !== '' && !(await validateSubsourceKey(trimmed))) return false;
  write({ subsourceApiKey: trimmed });
  return true;
}

export function hasOpenSubtitlesSession(settings: SubtitleSettings): boolean {
  return typeof settings.openSubtitlesToken === 'string' && settings.openSubtitlesToken !== '' && typeof settings.openSubtitlesUser === 'object' && settings.openSubtitlesUser !== null;
}

/** Signs in and keeps the session; answers the user, or the error text. */
export async function signInToOpenSubtitles(username: string, password: string): Promise<{ user: OpenSubtitlesUser } | { error: string }> {
  const answer = await openSubtitlesLogin(username, password);
  if (!answer.success) return { error: answer.error };
  // A credential store that refuses the login does not undo the sign-in: the
  // session works until its token is refused.
  await invoke('save_opensubtitles_credentials', { username: username.trim(), password }).catch(() => undefined);
  write({
    openSubtitlesToken: answer.token,
    openSubtitlesUser: answer.user,
    openSubtitlesUsername: answer.user.username,
    openSubtitlesPassword: undefined,
  });
  return { user: answer.user };
}

/** Ends the session, forgets the login and goes back to SubSource as the provider. */
export async function signOutOfOpenSubtitles(): Promise<void> {
  const token = currentSubtitleSettings().openSubtitlesToken;
  void openSubtitlesLogout(token).catch(() => undefined);
  await invoke('delete_opensubtitles_credentials').catch(() => undefined);
  write({
    openSubtitlesToken: '',
    openSubtitlesUser: undefined,
    openSubtitlesUsername: '',
    openSubtitlesPassword: undefined,
    preferredProvider: 'subsource',
  });
}
