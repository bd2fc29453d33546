// Typed calls of the desktop's dialog plugin. A path the user picks here
// joins the file-system scope of the page.
import { invoke } from './index';

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  defaultPath?: string;
  directory?: boolean;
  multiple?: boolean;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export type MessageKind = 'info' | 'warning' | 'error';

export interface MessageOptions {
  title?: string;
  kind?: MessageKind;
}

/** null when the user closed the dialog. */
export function openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke('plugin:dialog|open', { options });
}

export function saveDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke('plugin:dialog|save', { options });
}

export function message(text: string, options: MessageOptions = {}): Promise<string> {
  return invoke('plugin:dialog|message', { message: text, ...options });
}

export function ask(
  text: string,
  options: MessageOptions & { yesButtonLabel?: string; noButtonLabel?: string } = {},
): Promise<boolean> {
  return invoke('plugin:dialog|ask', { message: text, ...options });
}

export function confirm(
  text: string,
  options: MessageOptions & { okLabel?: string; cancelLabel?: string } = {},
): Promise<boolean> {
  return invoke('plugin:dialog|confirm', { message: text, ...options });
}
