// The seam to the embedded Jellyfin client: navigation keys go in through the
// desktop's `jellyfin_embed_nav`, and the desktop says when the client hands
// the focus back (`jellyfin:nav-blur`) or takes it by a pointer
// (`jellyfin:nav-focus-child`). Tests put a fake in its place.
import { invoke, listen } from '../bridge';

export interface EmbedSignals {
  blur(): void;
  focusChild(): void;
}

export interface EmbedSeam {
  /** Hands an action to the embed; answers true when an embed took it. */
  navigate(action: string): Promise<boolean>;
  /** Listens to the embed's focus signals; answers the way to stop. */
  listen(signals: EmbedSignals): () => void;
}

const desktopSeam: EmbedSeam = {
  // A failing call, or any answer but true, means there is no embed to take the key.
  navigate: (action) => invoke<unknown>('jellyfin_embed_nav', { action }).then((answer) => answer === true, () => false),
  listen(signals) {
    const stops: (() => void)[] = [];
    let stopped = false;
    const add = (event: string, handler: () => void) => {
      listen(event, handler).then(
        (stop) => (stopped ? stop() : stops.push(stop)),
        // Without the desktop (the browser mock) there is no embed to hear from.
        () => undefined,
      );
    };
    add('jellyfin:nav-blur', () => signals.blur());
    add('jellyfin:nav-focus-child', () => signals.focusChild());
    return () => {
      stopped = true;
      stops.splice(0).forEach((stop) => stop());
    };
  },
};

let seam: EmbedSeam = desktopSeam;

export const embedSeam = (): EmbedSeam => seam;

/** Puts another seam in place (a test's fake); null brings back the desktop's. */
export function setEmbedSeam(next: EmbedSeam | null): void {
  seam = next ?? desktopSeam;
}
