// Playing in the external player program the user set: the argument template
// of the settings becomes an argument vector. The template is split into
// arguments before the URL goes in, so a URL is always one argument (or part
// of one) whatever spaces or quotes it carries, and never an option.
import { invoke } from '../bridge';
import { playableUrl } from '../sources';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { logWarn } from '../common/logger';
import { Bridge } from './Bridge';

export const URL_PLACEHOLDER = '{url}';

/** Runs of characters that are neither white space nor double quotes, or double-quoted runs. */
export function splitArguments(template: string): string[] {
  const runs = template.match(/"[^"]*"|[^\s"]+/g) ?? [];
  return runs.map((run) => (run.length >= 2 && run.startsWith('"') && run.endsWith('"') ? run.slice(1, -1) : run));
}

/**
 * The arguments for the URL: every "{url}" inside an argument of the template
 * replaced by it, or the URL appended when the template has none. A URL that
 * could be read as an option, or whose scheme is not one the player streams
 * from, is refused.
 */
export function externalPlayerArguments(template: string, url: string): string[] {
  if (url.trimStart().startsWith('-')) throw new Error(`Refused stream link: it begins with "-" (${url.slice(0, 40)})`);
  const link = playableUrl(url);
  const args = splitArguments(template);
  if (!template.includes(URL_PLACEHOLDER)) return [...args, link];
  return args.map((arg) => arg.split(URL_PLACEHOLDER).join(link));
}

/** The player program from the settings: surrounding double or single quotes removed. */
export function externalPlayerPath(setting: string): string {
  return setting.trim().replace(/^(["'])(.*)\1$/, '$2').trim();
}

/**
 * Starts the external player with a resolved URL. Without a player set,
 * an on-demand web link opens in the system browser and anything else does
 * nothing. Failures are only logged: the user's own program is not ours to
 * report on.
 */
export async function launchExternalPlayer(url: string, options: { vod: boolean }): Promise<void> {
  const settings = useSettingsStore.getState();
  const player = externalPlayerPath(String(settings.externalPlayerPath ?? ''));
  try {
    if (player === '') {
      if (options.vod && /^https?:\/\//i.test(url)) await invoke('plugin:opener|open_url', { url: playableUrl(url) });
      return;
    }
    if (settings.externalPlayerReuse === true) {
      await Bridge.openExternalPlayerReuse(player, playableUrl(url));
      return;
    }
    const template = String(settings.externalPlayerArgs ?? '');
    if (template.trim() === '') {
      await Bridge.openExternalPlayer(player, playableUrl(url));
      return;
    }
    await Bridge.openExternalPlayerWithArgs(player, externalPlayerArguments(template, url));
  } catch (error) {
    logWarn('[Playback] External player failed:', String(error));
  }
}
